#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Small archives built in memory, the way release archives are laid out.
namespace box_testing {

struct Member {
    QString name;
    QByteArray content; // the link target for a link
    bool link = false;
    int mode = 0644;
};

enum class Kind { Zip, Tar, TarGz, TarBz2, TarXz };

QByteArray make_archive(Kind kind, const std::vector<Member> &members);

} // namespace box_testing
