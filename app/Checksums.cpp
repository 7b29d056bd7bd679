/*
 * Parses, finds and writes file checksums in the plain "*sum" format and the tagged format. A
 * digest's algorithm comes only from its hex length, and its hex is kept in upper case, so later
 * comparisons ignore case. FindChecksumBeside tries the candidate files beside a file, strongest
 * digest first, and parses each file line by line. Check compares a pasted digest or line with the
 * result shown for the same algorithm. SumLine and TaggedLine write lines that ParseChecksumLine
 * reads back, escaping names as the *sum tools do.
 */
#include "app/Checksums.h"

#include <array>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace quarnel::checksums {

namespace {

// True only for a non-empty run of ASCII hex digits; an empty string fails at the final test.
bool IsHex(const QString& Text)
{
    for (const QChar ch : Text) {
        const char16_t c = ch.unicode();
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit)
            return false;
    }
    return !Text.isEmpty();
}

// The tag of the tagged format, as BSD tools, the *sum tools with --tag and openssl write it.
std::optional<Algorithm> AlgorithmOfTag(const QString& Tag)
{
    // Upper-cased first, so "sha256", "Sha-256" and "SHA2-256" all give SHA256.
    const QString tag = Tag.toUpper();
    if (tag == QLatin1String("MD5"))
        return Algorithm::MD5;
    if (tag == QLatin1String("SHA1") || tag == QLatin1String("SHA-1"))
        return Algorithm::SHA1;
    if (tag == QLatin1String("SHA256") || tag == QLatin1String("SHA-256") || tag == QLatin1String("SHA2-256"))
        return Algorithm::SHA256;
    return std::nullopt;
}

// The *sum tools mark a name holding a backslash or a line break with a backslash at the start
// of the line, and escape those characters in the name.
bool NeedsEscape(const QString& Name)
{
    return Name.contains(QLatin1Char('\\')) || Name.contains(QLatin1Char('\n')) || Name.contains(QLatin1Char('\r'));
}

QString Escaped(const QString& Name)
{
    QString out;
    out.reserve(Name.size() + 4);
    for (const QChar ch : Name) {
        if (ch == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (ch == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (ch == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += ch;
    }
    return out;
}

// Undoes Escaped, and fails on a lone trailing backslash or an unknown escape: "a\\t" gives
// nothing.
std::optional<QString> Unescaped(const QString& Name)
{
    QString out;
    out.reserve(Name.size());
    for (qsizetype i = 0; i < Name.size(); ++i) {
        if (Name[i] != QLatin1Char('\\')) {
            out += Name[i];
            continue;
        }
        if (++i == Name.size())
            return std::nullopt;
        if (Name[i] == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (Name[i] == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (Name[i] == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            return std::nullopt;
    }
    return out;
}

// A leading backslash is added only when the name needed escaping, e.g. a name holding a line
// break.
QString Prefixed(const QString& Name, const QString& Line) { return NeedsEscape(Name) ? u'\\' + Line : Line; }

// The checksum files looked for beside a file, strongest digest first.
struct Candidate {
    QString name;
    Algorithm algorithm;
    bool namedAfterFile;  // NAME.sha256 and the like, which may hold a bare digest
};

// Twelve names in all; for "x.iso" the SHA-256 ones are x.iso.sha256, x.iso.SHA256, SHA256SUMS and
// sha256sums, then the same for SHA1 and MD5.
QList<Candidate> CandidatesFor(const QString& FileName)
{
    QList<Candidate> list;
    const std::array<Algorithm, 3> order{Algorithm::SHA256, Algorithm::SHA1, Algorithm::MD5};
    for (const Algorithm kind : order) {
        const QString extension = Tag(kind).toLower();
        const QString sums = Tag(kind) + QLatin1String("SUMS");
        list.append({FileName + u'.' + extension, kind, true});
        list.append({FileName + u'.' + extension.toUpper(), kind, true});
        list.append({sums, kind, false});
        list.append({sums.toLower(), kind, false});
    }
    return list;
}

// The contents of a regular file of at most kMaxChecksumFileSize bytes; nothing otherwise.
std::optional<QByteArray> ReadSmallFile(const QString& Path)
{
    const QFileInfo info(Path);
    // The size is checked before opening; the read below asks for one byte past the limit to catch
    // growth.
    if (!info.isFile() || info.size() > kMaxChecksumFileSize)
        return std::nullopt;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file may have grown since it was looked at.
    QByteArray contents = file.read(kMaxChecksumFileSize + 1);
    if (contents.size() > kMaxChecksumFileSize)
        return std::nullopt;
    return contents;
}

bool ListsFile(const ChecksumLine& Line, const QString& FileName, bool NamedAfterFile)
{
    // A bare digest names no file, so it counts only in a file named after this one.
    if (Line.name.isEmpty())
        return NamedAfterFile;
    return Line.name == FileName || Line.name == QLatin1String("./") + FileName;
}

}  // namespace

QString DisplayName(Algorithm Kind)
{
    switch (Kind) {
    case Algorithm::MD5: return QStringLiteral("MD5");
    case Algorithm::SHA1: return QStringLiteral("SHA-1");
    case Algorithm::SHA256: return QStringLiteral("SHA-256");
    }
    return {};
}

QString Tag(Algorithm Kind)
{
    switch (Kind) {
    case Algorithm::MD5: return QStringLiteral("MD5");
    case Algorithm::SHA1: return QStringLiteral("SHA1");
    case Algorithm::SHA256: return QStringLiteral("SHA256");
    }
    return {};
}

std::optional<Algorithm> AlgorithmOfLength(qsizetype HexDigits)
{
    switch (HexDigits) {
    case 32: return Algorithm::MD5;
    case 40: return Algorithm::SHA1;
    case 64: return Algorithm::SHA256;
    default: return std::nullopt;
    }
}

std::optional<Digest> ParseDigest(const QString& Hex)
{
    if (!IsHex(Hex))
        return std::nullopt;
    const std::optional<Algorithm> kind = AlgorithmOfLength(Hex.size());
    if (!kind)
        return std::nullopt;
    // Upper case makes digests from either case compare equal.
    return Digest{*kind, Hex.toUpper()};
}

std::optional<ChecksumLine> ParseChecksumLine(const QString& Line)
{
    QString line = Line;
    // Drops the CR of a CRLF line, as ParseChecksumFile splits on '\n' only.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    const bool escaped = line.startsWith(QLatin1Char('\\'));
    if (escaped)
        line.remove(0, 1);

    // "SHA256 (a.iso) = 9F…" matches with the spaces optional; the name capture is greedy, so a
    // name holding ")" still fits.
    static const QRegularExpression tagged(QStringLiteral("^([A-Za-z0-9-]+) ?\\((.*)\\) ?= ?([0-9A-Fa-f]+)$"));
    // A digest, a space, then a space or '*', then the name; a single space between them does not
    // match.
    static const QRegularExpression plain(QStringLiteral("^([0-9A-Fa-f]+) [ *](.+)$"));
    QString name;
    std::optional<Digest> digest;
    if (const QRegularExpressionMatch tag = tagged.match(line); tag.hasMatch()) {
        const std::optional<Algorithm> kind = AlgorithmOfTag(tag.captured(1));
        digest = ParseDigest(tag.captured(3));
        // The tag must agree with the digest length: "MD5 (x) =" followed by 64 digits is
        // rejected.
        if (!kind || !digest || digest->algorithm != *kind)
            return std::nullopt;
        name = tag.captured(2);
    } else if (const QRegularExpressionMatch sum = plain.match(line); sum.hasMatch()) {
        digest = ParseDigest(sum.captured(1));
        name = sum.captured(2);
    } else if (!escaped) {
        digest = ParseDigest(line.trimmed());
    }
    if (!digest)
        return std::nullopt;
    if (escaped) {
        const std::optional<QString> unescaped = Unescaped(name);
        // An escaped line must yield a non-empty name.
        if (!unescaped || unescaped->isEmpty())
            return std::nullopt;
        name = *unescaped;
    }
    return ChecksumLine{digest->algorithm, digest->hex, name};
}

std::optional<Digest> ParseCheckText(const QString& Text)
{
    // The whole text is tried as a checksum line first, then as a digest followed by whitespace.
    const QString text = Text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<ChecksumLine> line = ParseChecksumLine(text))
        return Digest{line->algorithm, line->hex};
    // A digest and a name after a single space, as some web pages print them.
    const qsizetype gap = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (gap > 0)
        return ParseDigest(text.left(gap));
    return std::nullopt;
}

QList<ChecksumLine> ParseChecksumFile(const QByteArray& Contents)
{
    QList<ChecksumLine> lines;
    for (const QByteArray& raw : Contents.split('\n')) {
        // Lines that are not checksum lines are skipped without notice.
        if (std::optional<ChecksumLine> line = ParseChecksumLine(QString::fromUtf8(raw)))
            lines.append(std::move(*line));
    }
    return lines;
}

std::optional<FoundChecksum> FindChecksumBeside(const QString& FilePath)
{
    const QFileInfo file(FilePath);
    const QString name = file.fileName();
    if (name.isEmpty())
        return std::nullopt;
    for (const Candidate& candidate : CandidatesFor(name)) {
        const QString path = file.dir().filePath(candidate.name);
        // A listing is never used to check itself.
        if (candidate.name == name)
            continue;
        const std::optional<QByteArray> contents = ReadSmallFile(path);
        if (!contents)
            continue;
        for (const ChecksumLine& line : ParseChecksumFile(*contents)) {
            // The first matching line wins, so a SHA-256 listing is preferred over SHA-1 and MD5.
            if (line.algorithm == candidate.algorithm && ListsFile(line, name, candidate.namedAfterFile))
                return FoundChecksum{{line.algorithm, line.hex}, path};
        }
    }
    return std::nullopt;
}

CheckOutcome Check(const QString& CheckText, const QString& MD5, const QString& SHA1, const QString& SHA256)
{
    // Blank text gives the default outcome, with no verdict shown.
    if (CheckText.trimmed().isEmpty())
        return {};
    const std::optional<Digest> wanted = ParseCheckText(CheckText);
    if (!wanted)
        return {Verdict::NotADigest};
    // The result box for the pasted digest's algorithm is the one compared.
    const QString& shown = wanted->algorithm == Algorithm::MD5    ? MD5
                           : wanted->algorithm == Algorithm::SHA1 ? SHA1
                                                                  : SHA256;
    const std::optional<Digest> result = ParseDigest(shown);
    // A shown text that is no digest of that algorithm, such as a wait message, has no result to
    // compare.
    if (!result || result->algorithm != wanted->algorithm)
        return {Verdict::NoResult, wanted->algorithm};
    return {result->hex == wanted->hex ? Verdict::Matches : Verdict::DoesNotMatch, wanted->algorithm};
}

QString VerdictText(const CheckOutcome& Outcome)
{
    const QString name = DisplayName(Outcome.algorithm);
    switch (Outcome.verdict) {
    case Verdict::None: return {};
    case Verdict::Matches: return name + QLatin1String(" matches.");
    case Verdict::DoesNotMatch: return name + QLatin1String(" does NOT match.");
    case Verdict::NotADigest: return QStringLiteral("Not an MD5, SHA-1 or SHA-256 digest.");
    case Verdict::NoResult: return QStringLiteral("No %1 result to compare with.").arg(name);
    }
    return {};
}

QString SumLine(const QString& Hex, const QString& Name)
{
    // Lower-case hex, two spaces, then the escaped name: name "a\b" gives "\" + hex + "  a\\b".
    return Prefixed(Name, Hex.toLower() + QLatin1String("  ") + Escaped(Name));
}

QString TaggedLine(Algorithm Kind, const QString& Hex, const QString& Name)
{
    // Same escaping as SumLine; the tag is the upper-case form AlgorithmOfTag reads back.
    return Prefixed(Name, Tag(Kind) + QLatin1String(" (") + Escaped(Name) + QLatin1String(") = ") + Hex.toLower());
}

}  // namespace quarnel::checksums
