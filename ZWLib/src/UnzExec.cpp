// ZL_UnzExec's command: reads the unzip record into extract options and runs the extract.
#include "Commands.h"
#include "EntryPipeline.h"
#include "Errors.h"
#include "Extractor.h"
#include "Processors.h"

#include <algorithm>

namespace zw {

namespace {

std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

ExtractOptions optionsFrom(const UnzipCmdRec& rec) {
    if (rec.OutToMemory != 0 || rec.InFromMemory != 0)
        throw CommandFailed(ZL_MSG_NOT_SUPPORTED, "Extracting to or from memory is not supported");
    if (rec.SpecCount < 0 || (rec.SpecCount > 0 && rec.Specs == nullptr))
        throw BadRecord("unzip specifications");
    ExtractOptions options;
    options.archive = text(rec.ArchiveName);
    // A missing line matches nothing; it never widens the selection to every entry.
    for (int32_t i = 0; i < rec.SpecCount; ++i)
        options.specs.push_back(text(rec.Specs[i].FileSpec));
    options.password = text(rec.Password);
    options.extractDir = text(rec.ExtractDir);
    options.test = rec.Test != 0;
    options.update = rec.Update != 0;
    options.freshen = rec.Freshen != 0 && rec.Update == 0;
    options.dirNames = rec.DirNames != 0;
    options.overwrite = rec.Overwrite != 0;
    options.passwordReqCount = rec.PasswordReqCount > 0 ? uint32_t(rec.PasswordReqCount) : 0;
    options.verbose = rec.VerboseOn != 0 || rec.TraceOn != 0;
    // The extract's workers mostly wait for the disk to take each file, so they pay off on a
    // single processor too; only ZWLIB_THREADS=1 keeps the whole extract on the calling thread.
    options.threads = EntryPipeline::threadsAsked().value_or(std::max(2u, usableProcessors()));
    return options;
}

} // namespace

int32_t RunUnzip(const UnzipCmdRec& rec, CallbackChannel& channel) {
    Extractor extractor(optionsFrom(rec), channel);
    return extractor.run();
}

} // namespace zw
