#pragma once

#include "MessageSource.h"

#include <QByteArray>

// The image of a resource file (.res) holding the messages as string tables: an empty entry,
// then one string-table entry per block of 16 ids that holds a message, in block order.
QByteArray BuildStringTableImage(const MessageSource& source);
