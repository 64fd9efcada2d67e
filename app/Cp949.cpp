/*
 * Converts between QString and code page 949 through iconv, replacing what cannot be converted
 * instead of failing. ToCp949 feeds UTF-32LE so a failure skips exactly one code point and writes
 * '?'; FromCp949 skips one byte and writes the UTF-8 bytes of U+FFFD. Cp949Unwritable instead
 * tests each distinct code point alone against one reused descriptor.
 */
#include "app/Cp949.h"

#include <QList>

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace {

// Converts with one iconv descriptor per call; on an unconvertible or invalid sequence it emits
// `replacement` and skips `skip` input bytes.
QByteArray Convert(const char* to, const char* from, const QByteArray& input,
                   const QByteArray& replacement, size_t skip) {
    iconv_t cd = iconv_open(to, from);
    // When the converter cannot be opened, ToCp949 returns no bytes and FromCp949 an empty string.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    QByteArray output;
    output.reserve(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.constData());
    size_t inLeft = static_cast<size_t>(input.size());
    char chunk[1024];
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        // Output goes through a 1 KiB chunk; E2BIG only means the chunk filled, which has already
        // been appended, so the loop simply goes on.
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(chunk, static_cast<qsizetype>(sizeof chunk - outLeft));
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL (truncated tail): replace and step over.
        output.append(replacement);
        // The min keeps a truncated tail from stepping past the end: a lone lead byte at the end
        // of FromCp949's input gives EINVAL, one U+FFFD and inLeft 0.
        const size_t step = std::min(skip, inLeft);
        in += step;
        inLeft -= step;
    }
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    // The call with no input lets the converter emit anything still pending before the descriptor
    // is closed.
    iconv(cd, nullptr, nullptr, &out, &outLeft);
    output.append(chunk, static_cast<qsizetype>(sizeof chunk - outLeft));
    iconv_close(cd);
    return output;
}

// Four little-endian bytes per code point, as "UTF-32LE" expects: U+AC00 becomes 00 AC 00 00.
QByteArray Utf32(const QList<uint>& ucs) {
    QByteArray utf32;
    utf32.resize(ucs.size() * 4);
    for (qsizetype i = 0; i < ucs.size(); ++i) {
        const uint c = ucs[i];
        utf32[i * 4 + 0] = static_cast<char>(c & 0xFF);
        utf32[i * 4 + 1] = static_cast<char>((c >> 8) & 0xFF);
        utf32[i * 4 + 2] = static_cast<char>((c >> 16) & 0xFF);
        utf32[i * 4 + 3] = static_cast<char>((c >> 24) & 0xFF);
    }
    return utf32;
}

// True when iconv converts the code point without a replacement.
bool Cp949Holds(iconv_t cd, uint codePoint) {
    // Resets the descriptor so a code point that failed before cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray input = Utf32({codePoint});
    char* in = input.data();
    size_t inLeft = static_cast<size_t>(input.size());
    char output[16];
    char* out = output;
    size_t outLeft = sizeof output;
    // Success needs both a non-failing call and all four input bytes consumed.
    return iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
}

}  // namespace

QByteArray ToCp949(const QString& text) {
    // UTF-32 input lets one code point be skipped at a time.
    return Convert("CP949", "UTF-32LE", Utf32(text.toUcs4()), "?", 4);
}

QString Cp949Unwritable(const QString& text) {
    iconv_t cd = iconv_open("CP949", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter the whole text is reported as unwritable, so CheckName refuses any
        // non-blank name.
        return text;
    }
    QList<uint> unwritable;
    for (const uint c : text.toUcs4()) {
        // Each code point is tested once, so the result keeps first-appearance order without
        // repeats.
        if (!unwritable.contains(c) && !Cp949Holds(cd, c)) {
            unwritable.append(c);
        }
    }
    iconv_close(cd);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(unwritable.constData()),
                             unwritable.size());
}

QString FromCp949(const QByteArray& bytes) {
    return QString::fromUtf8(Convert("UTF-8", "CP949", bytes, "\xEF\xBF\xBD", 1));
}
