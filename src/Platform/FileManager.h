#pragma once

#include <QString>

// The user's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Shows the file selected in its folder. Returns at once; where no file
    // manager can select it, its folder is opened instead.
    virtual void reveal(const QString& filePath) = 0;
    // Opens a folder. Returns at once.
    virtual void openFolder(const QString& folderPath) = 0;
};
