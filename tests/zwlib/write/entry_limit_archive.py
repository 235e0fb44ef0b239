# Writes an archive of 65,533 empty entries: two short of 0xFFFF, the count that every reader
# takes for "the real count is in a ZIP64 record". Python takes seconds for it, so the build writes it once instead of every run.
import os
import sys
import zipfile

target = sys.argv[1]
partial = target + ".part"
with zipfile.ZipFile(partial, "w") as z:
    for i in range(65533):
        z.writestr("e%05d" % i, "")
os.replace(partial, target)
