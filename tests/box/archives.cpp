/*
 * Builds in-memory archives for the box tests with libarchive. make_archive writes each Member,
 * either a regular file with its mode or a symlink, into a zip, a plain tar, or a gzip, bzip2 or
 * xz compressed tar. It returns only the bytes written. Failures to open the archive or write a
 * header are recorded as gtest failures, not exceptions.
 */
#include "archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

namespace box_testing {

QByteArray make_archive(Kind kind, const std::vector<Member> &members) {
    // The whole archive must fit in this 4 MiB buffer (4 << 20 bytes). The used count records how
    // much of it gets filled.
    QByteArray out(4 << 20, '\0');
    size_t used = 0;
    archive *a = archive_write_new();
    switch (kind) {
    case Kind::Zip:
        archive_write_set_format_zip(a);
        break;
    case Kind::Tar:
        // The tar kinds all use the restricted pax format, and the compressed ones add one filter
        // on top.
        archive_write_set_format_pax_restricted(a);
        break;
    case Kind::TarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        break;
    case Kind::TarBz2:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_bzip2(a);
        break;
    case Kind::TarXz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_xz(a);
        break;
    }
    EXPECT_EQ(archive_write_open_memory(a, out.data(), size_t(out.size()), &used), ARCHIVE_OK)
        << archive_error_string(a);
    for (const Member &m : members) {
        archive_entry *e = archive_entry_new();
        const QByteArray name = m.name.toUtf8();
        archive_entry_set_pathname(e, name.constData());
        if (m.link) {
            // A symlink stores its target from content, with mode 0777 and size 0, and no data is
            // written for it.
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, m.content.constData());
            archive_entry_set_perm(e, 0777);
            archive_entry_set_size(e, 0);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, m.mode);
            archive_entry_set_size(e, m.content.size());
        }
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (!m.link)
            archive_write_data(a, m.content.constData(), size_t(m.content.size()));
        archive_entry_free(e);
    }
    // Closing flushes the filters and the trailer, so used is final only after this call, and the
    // buffer is cut to it.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

} // namespace box_testing
