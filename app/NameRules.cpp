/*
 * Checks a name against four rules in a fixed order and returns the first failure with a message
 * naming the field. Length is counted in code points from toUcs4, so a character outside the Basic
 * Multilingual Plane counts once even though it takes two QChar units.
 */
#include "app/NameRules.h"

#include "app/Cp949.h"

#include <QStringList>

namespace {

QString Label(const NameField& field) {
    return QString::fromUtf8(field.label);
}

// Each unwritable character with its code point, so a look-alike can be told apart.
QString Describe(const QString& characters) {
    QStringList parts;
    // Each character becomes 'c'(U+XXXX), the hex uppercased and padded to at least four digits
    // (U+00E9, U+1F600), joined with ", ".
    for (const char32_t c : characters.toUcs4()) {
        parts << QStringLiteral("'%1'(U+%2)")
                     .arg(QString::fromUcs4(&c, 1),
                          QStringLiteral("%1")
                              .arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'))
                              .toUpper());
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

std::optional<NameRefusal> CheckName(const NameField& field, const QString& name) {
    // Only the test is trimmed: a name with leading or trailing blanks goes on with them.
    if (name.trimmed().isEmpty()) {
        return NameRefusal{NameFault::Empty,
                           QStringLiteral("'%1' 값이 비어 있습니다.").arg(Label(field))};
    }
    for (const QChar c : name) {
        // Other_Control covers tab, line feed, carriage return and the other C0 and C1 controls.
        if (c.category() == QChar::Other_Control) {
            return NameRefusal{
                NameFault::ControlCharacter,
                QStringLiteral("'%1'에 제어 문자(U+%2)가 있습니다.")
                    .arg(Label(field),
                         QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper())};
        }
    }
    const QString unwritable = Cp949Unwritable(name);
    if (!unwritable.isEmpty()) {
        return NameRefusal{NameFault::NotCp949,
                           QStringLiteral("'%1'에 코드 페이지 949(EUC-KR)로 저장할 수 없는 문자가 "
                                          "있습니다: %2")
                               .arg(Label(field), Describe(unwritable))};
    }
    // Checked last, so an over-long name that also has an unwritable character is reported as
    // NotCp949.
    const qsizetype length = name.toUcs4().size();
    if (length > field.maxLength) {
        return NameRefusal{
            NameFault::TooLong,
            QStringLiteral("'%1'은(는) %2자까지 입력할 수 있습니다 (입력 %3자).")
                .arg(Label(field), QString::number(field.maxLength), QString::number(length))};
    }
    return std::nullopt;
}
