// Where the running program lives, found also when its path is longer than
// the system's path limit, and opening such long paths.
#pragma once

#include <QByteArray>
#include <QString>

// Like open(2), but also for a path longer than PATH_MAX: such a path is
// walked one folder at a time. -1 with errno set on failure.
int OpenLongPath(const QByteArray& path, int flags);
int OpenLongPath(const QString& path, int flags);

// The folder of the running executable, without a final "/"; empty when it
// cannot be found. The folder is the one that holds the executable itself,
// not a symbolic link to it, so files installed beside the program are
// found through a link in bin/ too.
QString ExecutableDirectory();
