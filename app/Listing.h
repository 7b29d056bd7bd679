// Listings: the checksum files publishers put beside their downloads (SHA256SUMS, sha256sum.txt,
// checksums.txt, NAME.sha256, a Fedora-style *-CHECKSUM), read as a whole. Only what a
// clearsigned listing's signature covers counts; text before or after it is never listed.
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/Checksums.h"

namespace quarnel::listing {

struct Entry {
    checksums::ChecksumLine line;  // algorithm, upper-case hex, the name as listed (unescaped)
    qsizetype lineNumber = 0;      // 1-based, in the listing's file
};

struct Listing {
    QList<Entry> entries;      // in the listing's order
    qsizetype malformed = 0;   // non-blank, non-comment lines of the counted text that are no checksum line
    bool clearsigned = false;  // the counted text is the signed part of a clearsigned message
    // A clearsigned message's bytes in the contents, from its BEGIN line to the end of its END
    // line: exactly what the signature check is given, so that it vouches for the counted text.
    qsizetype messageBegin = -1;
    qsizetype messageEnd = -1;
};

// A listing's bytes: a UTF-8 byte order mark and CRLF line ends are taken; '#' lines are
// comments (neither entries nor malformed). In a clearsigned message only the signed text
// counts, its dash-escaping undone and each line's trailing spaces dropped, as the signature
// covers them; a message without its signature block is no clearsigned message.
Listing Parse(const QByteArray& Contents);

// Whether a file's name alone says it is a listing (SHA256SUMS, sha1sums.txt, NAME.sha256,
// Fedora-Workstation-41-1.4-x86_64-CHECKSUM, ...), in either case. Listings of digests this
// version does not compute (SHA512SUMS) are named so too; a signature (.sign, .sig, .gpg,
// .asc) never is.
bool RecogniseName(const QString& FileName);

// Whether parsed contents are a listing: at least one entry and no malformed line.
bool LooksLikeListing(const Listing& Parsed);

// Listings are read whole, so larger files are refused.
constexpr qint64 kMaxListingSize = 64 * 1024 * 1024;

// A regular file's contents up to MaxSize bytes; nothing for anything else (a folder, a pipe, a
// device, a file too large or unreadable).
std::optional<QByteArray> ReadRegularFile(const QString& Path, qint64 MaxSize = kMaxListingSize);

}  // namespace quarnel::listing
