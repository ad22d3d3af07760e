#include "support/zip_edit.h"

#include <QFile>

#include <zip.h>

namespace orvellis::testing {

bool EditZipEntry(const QString& path, const char* name, const std::function<QByteArray(QByteArray)>& edit) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    if (zip == nullptr) return false;
    const zip_int64_t index = zip_name_locate(zip, name, 0);
    zip_stat_t stat;
    zip_file_t* file = index < 0 || zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0
                           ? nullptr
                           : zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        zip_discard(zip);
        return false;
    }
    QByteArray content(static_cast<qsizetype>(stat.size), '\0');
    const bool read = zip_fread(file, content.data(), stat.size) == static_cast<zip_int64_t>(stat.size);
    zip_fclose(file);
    // libzip reads the new content when the package is closed.
    const QByteArray edited = edit(content);
    zip_source_t* source =
        read ? zip_source_buffer(zip, edited.constData(), static_cast<zip_uint64_t>(edited.size()), 0) : nullptr;
    if (source == nullptr || zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) != 0) {
        if (source != nullptr) zip_source_free(source);
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
}

}  // namespace orvellis::testing
