# Writes the archive that holds as many entries as a classic end record can count (65,535), all
# of them empty. Python takes seconds for it, so the build writes it once instead of every run.
import os
import sys
import zipfile

target = sys.argv[1]
partial = target + ".part"
with zipfile.ZipFile(partial, "w") as z:
    for i in range(65535):
        z.writestr("e%05d" % i, "")
os.replace(partial, target)
