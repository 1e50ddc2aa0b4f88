#pragma once
// A value as the TEF key-value files hold it: one text with typed readings and
// writings. The text forms are part of the file format the payment clients read.
#include "UCurrency.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace velk {

class TFisInformacao {
public:
    QString AsString() const { return FTexto; }
    void SetAsString(const QString& texto) { FTexto = texto; }

    // Decimal digits; 0 writes an empty text.
    int AsInteger() const;
    void SetAsInteger(int valor);
    qint64 AsInt64() const;
    void SetAsInt64(qint64 valor);

    // Cents as an integer, at least three digits (12,34 is "1234"); 0 writes
    // an empty text. Reading drops every "," and "." and divides by 100; a
    // number beyond MaxCentavosTEF reads as 0 and sets *foraDoLimite.
    Currency AsValor(bool* foraDoLimite = nullptr) const;
    void SetAsValor(Currency valor);

    // DDMMYYYY; six digits read as DDMMYY in the current century.
    QDate AsDate() const;
    void SetAsDate(const QDate& data);
    // HHNNSS.
    QTime AsTime() const;
    void SetAsTime(const QTime& hora);
    // DDMMHHNNSS of the current year (read only).
    QDateTime AsTimeStampSEC() const;

private:
    QString FTexto;
};

// The largest amount in cents a TEF file carries: twelve digits, the width of
// the payment networks' amount field. Sums of amounts read from one file stay
// far from the limits of Currency.
inline constexpr qint64 MaxCentavosTEF = 999'999'999'999;

// A whole number in decimal, optionally signed, of any length: what a reading
// that does not fit its type refuses instead of taking as no number.
bool NumeroInteiroTEF(QStringView texto);

// Cents of a value rounded half away from zero, as the files write amounts.
qint64 CentavosTEF(Currency valor);
// "1234" -> 12,34: the amount a text of cents stands for (0 when not a
// number). A number beyond MaxCentavosTEF reads as 0 and sets *foraDoLimite.
Currency ValorDeCentavosTEF(const QString& texto, bool* foraDoLimite = nullptr);

} // namespace velk
