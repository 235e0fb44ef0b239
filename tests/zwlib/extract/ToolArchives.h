// A small source tree and the archives that the real tools make of it: the judges our reading and
// extracting must agree with.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <string>

// Relative path -> content of every file in the source tree (folders are implied).
using FileTree = std::map<std::string, std::string>;

FileTree sampleTree();
bool writeTree(const QString& root, const FileTree& tree);
FileTree readTree(const QString& root);
// Everything below root, files, folders and links, relative to it.
std::set<QString> entriesBelow(const QString& root);

// The tool variants; each names one archive file made from the tree at sourceDir.
QStringList toolArchiveKinds();
// Makes the archive; returns its path, or an empty string with the tool's output in error.
QString makeToolArchive(const QString& kind, const QString& sourceDir, const QString& outDir,
                        QString& error);

// Runs a program, feeding stdin, returning its exit code (-1 when it could not start).
int runTool(const QString& program, const QStringList& args, const QString& workDir,
            QString* output = nullptr);
