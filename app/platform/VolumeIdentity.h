#pragma once

#include <QByteArray>
#include <QString>

// Which mounted volume a folder lies on, for searches that must stay on one volume.
namespace VolumeIdentity {

// A key that two folders share exactly when they lie on the same mounted volume. Empty when the
// system cannot tell (the folder is missing or cannot be examined).
QByteArray VolumeOf(const QString& folder);

} // namespace VolumeIdentity
