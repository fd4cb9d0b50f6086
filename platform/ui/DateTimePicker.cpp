/*
 * A date-time picker over Qt's QDateTimeEdit. Values pass between TDateTime and QDateTime through
 * their decoded parts, and the class library's display picture is turned into Qt's before it is
 * shown. OnChange fires only for changes that do not come from SetDateTime, which raises setting_
 * around its own change. Date and Time split the one TDateTime value at its whole part.
 */
#include <QDateTimeEdit>
#include <QLocale>
#include <cmath>

#include "ComCtrls.h"
#include "Guard.h"

namespace {

// Goes through the decoded parts, so milliseconds are kept both ways.
QDateTime ToQDateTime(TDateTime Value)
{
    const TDateTimeParts parts = DecodeDateTime(Value);
    return QDateTime(QDate(parts.Year, parts.Month, parts.Day),
                     QTime(parts.Hour, parts.Minute, parts.Second, parts.MilliSecond));
}

TDateTime FromQDateTime(const QDateTime& Value)
{
    const QDate date = Value.date();
    const QTime time = Value.time();
    return EncodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(),
                          time.msec());
}

} // namespace

// The pictures differ in the AM/PM marker alone: "tt" is Qt's "AP", "t" its "A".
std::string DateTimePictureToQt(const std::string& Format)
{
    std::string result;
    bool quoted = false;
    for (size_t i = 0; i < Format.size(); ++i) {
        const char c = Format[i];
        // A quote toggles quoting and is itself kept, so a quoted 't' passes unchanged: "'at' t"
        // gives "'at' A".
        if (c == '\'')
            quoted = !quoted;
        if (quoted || c != 't') {
            result += c;
            continue;
        }
        // A "tt" pair becomes "AP" and its second 't' is skipped, so "hh:mm tt" gives "hh:mm AP"
        // and "ttt" gives "APA".
        const bool pair = i + 1 < Format.size() && Format[i + 1] == 't';
        result += pair ? "AP" : "A";
        i += pair ? 1 : 0;
    }
    return result;
}

TDateTimePicker::TDateTimePicker(TComponent* Owner) : TWinControl(Owner)
{
    auto* edit = new QDateTimeEdit;
    SetWidget(edit);
    SetDefaultColor(clWindow);
    SetBounds(0, 0, 186, 21);
    ShowFormat();
    // SetDateTime raises setting_, so only changes made in the edit reach OnChange.
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, [this] {
        if (!setting_ && OnChange)
            Guarded([this] { OnChange(this); });
    });
}

QDateTimeEdit* TDateTimePicker::Edit() const { return static_cast<QDateTimeEdit*>(Widget()); }

void TDateTimePicker::SetKind(TDateTimeKind Value)
{
    kind_ = Value;
    ShowFormat();
}

void TDateTimePicker::SetFormat(const std::string& Value)
{
    format_ = Value;
    ShowFormat();
}

void TDateTimePicker::ShowFormat()
{
    const QLocale locale;
    QString picture = QString::fromStdString(DateTimePictureToQt(format_));
    // Without a Format the locale's picture shows: its long time format for dtkTime, else its
    // short date format.
    if (picture.isEmpty())
        picture = kind_ == dtkTime ? locale.timeFormat(QLocale::LongFormat) : locale.dateFormat(QLocale::ShortFormat);
    Edit()->setDisplayFormat(picture);
}

TDateTime TDateTimePicker::DateTime() const { return FromQDateTime(Edit()->dateTime()); }

void TDateTimePicker::SetDateTime(TDateTime Value)
{
    setting_ = true;
    Edit()->setDateTime(ToQDateTime(Value));
    setting_ = false;
}

// The whole part is the date and the fraction is the time: 45000.75 gives Date 45000 and Time
// 0.75.
TDateTime TDateTimePicker::Date() const { return std::floor(DateTime()); }

// Keeps the current time of day and drops any fraction of Value.
void TDateTimePicker::SetDate(TDateTime Value) { SetDateTime(std::floor(Value) + Time()); }

TDateTime TDateTimePicker::Time() const { return DateTime() - Date(); }

// Keeps the date and takes only Value's fraction, so 3.5 sets noon.
void TDateTimePicker::SetTime(TDateTime Value) { SetDateTime(Date() + (Value - std::floor(Value))); }
