/*
 * Packs task files into password-protected 7z archives through T7zArchive, and gives the
 * installation's writer, which reads the program from the SevenZipDll alias and the password from
 * the application config on each call.
 */
#include "scheduler/TaskArchive.h"

#include "common/AppConfig.h"
#include "common/Exceptions.h"
#include "common/Redirection.h"
#include "log/SevenZipArchive.h"

void Write7zArchive(const std::string& sevenZipProgram, const std::string& password,
                    const std::string& archiveFile, const std::vector<TArchiveEntry>& entries) {
    // An empty password is refused before any archive is started.
    if (password.empty()) throw EqzException("The archive password is empty");
    T7zArchive archive(sevenZipProgram);
    archive.SetCompressionLevel(5);
    archive.SetPassword(password);
    for (const TArchiveEntry& entry : entries) archive.AddFile(entry.Path, entry.NameInArchive);
    archive.SaveToFile(archiveFile);
}

TArchiveWriter DefaultArchiveWriter() {
    return [](const std::string& archiveFile, const std::vector<TArchiveEntry>& entries) {
        Write7zArchive(Redirection()->GetFilename("SevenZipDll"), GetAppConfig().ArchivePassword,
                       archiveFile, entries);
    };
}
