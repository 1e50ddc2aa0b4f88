#pragma once
// Typed field values shared by the text generator, the text reader, the DOM
// layer and the writer base: the field kinds, and number, date and text
// conversions that never depend on the process locale.
#include "UCurrency.h"
#include "UFisConversaoGeral.h" // TFisTipoCampo

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <stdexcept>

namespace velk {

// A text that cannot be read as the number or date asked for.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& mensagem);
};

// Decimal places of tcDe1 .. tcDe10; 0 for any other kind.
int CasasDecimaisTipo(TFisTipoCampo tipo);

// A value as text, as alerts and text fields show it: numbers with "." as
// decimal separator, velk::Currency without trailing zeros, null as empty.
QString ValorParaTexto(const QVariant& valor);

// A value (velk::Currency, any number, or a text with "." or ",") with exactly
// `casas` decimals, rounded half away from zero. A number that is not finite
// or has more than 15 whole digits raises EConvertError.
struct DecimalFormatado {
    bool lido = false;        // the value was a number
    bool zero = true;         // the value is 0
    bool inteiro = true;      // the value has no fractional part
    bool excedeCasas = false; // a nonzero digit among the ten after `casas`
    QString texto;            // "12.50"
    QString textoInteiro;     // the whole value without separator ("12"); only
                              // given when `inteiro`
};
DecimalFormatado FormataDecimal(const QVariant& valor, int casas, QChar separador);

// A value as a whole number: its text read as a decimal integer of 32 or 64
// bits (an integral number value is taken as it is).
bool ValorParaInteiro(const QVariant& valor, bool de64bits, qint64& resultado);

// Day counts since 1899-12-30 with the time of day as the fraction (0 = the
// empty date) to and from local wall-clock date-times; the empty date is the
// null QDateTime.
QDateTime DiasParaDataHora(double dias);
double DataHoraParaDias(const QDateTime& momento);
// True for the empty date 1899-12-30.
bool DataNula(int ano, int mes, int dia);
bool DataNula(const QDate& data);

// A value as a date-time: QDateTime, QDate, QTime, a day count or a date text
// ("2024-05-01T10:00:00", "01/05/2024"). Null or empty gives the null QDateTime.
// A text that forms no date raises EConvertError.
QDateTime ValorParaDataHora(const QVariant& valor);

// Order of day, month and year in a date text.
enum class TOrdemData { AnoMesDia, DiaMesAno, MesDiaAno };
// The order a date pattern such as "DD/MM/YYYY" gives (year/month/day when it
// names none).
TOrdemData OrdemDoPadrao(const QString& padrao);

// A date or date-time text in the given order: "-" reads as "/", a "T" or the
// first blank separates the time, a time-zone designator and fractional seconds
// are dropped (the wall-clock value written). Six digits are year and month
// (day 1), eight a plain date (in the order's own positions), fourteen a date
// and time; year 0000 and the empty text give the null QDateTime. Anything else
// raises EConvertError.
QDateTime LeDataHoraTexto(const QString& texto, TOrdemData ordem);

// A decimal text in which both "." and "," are separators; when several are
// present all but the last are dropped. Nothing of the process locale is used.
bool LeDecimalTolerante(const QString& texto, double& resultado);
// The same text as velk::Currency, exactly (more than four decimals are rounded
// half away from zero); with `casasImplicitas` > 0 the text holds digits with
// that many implied decimals. False when the text is no number.
bool LeMoedaTolerante(const QString& texto, Currency& resultado, int casasImplicitas = 0);
// Digits with `casas` implied decimals ("1250" with 2 is 12.5; "5" is 0.05).
bool LeDecimalImplicito(const QString& texto, int casas, double& resultado);

// The digits of a text read as one integer (other characters dropped, a
// leading "-" kept); 0 when there are none or the number does not fit.
qint64 LeInteiroDigitos(const QString& texto, bool de64bits);

// Accented letters to plain ones; every other character outside printable
// ASCII, except backspace, line feed and carriage return, to a space.
QString ReduzAsciiImprimivel(const QString& texto);

// Collapses double spaces, normalises line breaks to `quebra` (when it is not a
// line feed itself) and trims: the shared tail of the text clean-ups.
QString AjustaEspacosEQuebras(QString texto, bool espacos, bool quebraLinha, const QString& quebra);

// Decodes "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" "&#39;" and decimal and
// hexadecimal character references; an unreadable reference stays as written.
QString DecodificaEntidadesXml(const QString& texto);

} // namespace velk
