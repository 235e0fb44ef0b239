// The self-extractor's option types, shared by the component and its
// self-extractor settings.
#pragma once

#include "ZWOptions.h"

enum TSFXOption : quint8 {
    soAskCmdLine,
    soAskFiles,
    soHideOverWriteBox,
    soAutoRun,
    soNoSuccessMsg,
    soExpandVariables,
    soInitiallyHideFiles,
    soForceHideFiles,
    soCheckAutoRunFileName,
    soCanBeCancelled,
    soDetached,
    soCreateEmptyDirs,
};
using TSFXOptions = TZWSet<TSFXOption, quint16>;

enum class TSFXOverwriteMode : quint8 { somOverwrite, somSkip, somAsk };
