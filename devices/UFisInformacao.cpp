/*
 * Converts between the text of a TEF field and integers, amounts, dates and times. TFisInformacao
 * keeps nothing but FTexto: each typed getter parses it anew and each setter replaces it whole.
 * Text that does not parse gives 0 or an invalid date or time instead of an exception, and zero or
 * invalid values are written as empty text. Two-digit years and the timestamp without a year are
 * completed from Hoje().
 */
#include "UFisInformacao.h"

#include "URelogio.h"

#include <algorithm>

namespace velk {

namespace {
// QChar::isDigit also accepts digits of other scripts; the test against 128 keeps just 0 to 9.
QString SoDigitos(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (c.isDigit() && c.unicode() < 128)
            r += c;
    return r;
}
} // namespace

// Escalado() counts units of 1/Escala, so dividing by Escala / 100 leaves cents.
qint64 CentavosTEF(Currency valor) {
    return static_cast<qint64>(
        DivideArredondando(valor.Escalado(), Currency::Escala / 100, Arredondamento::MeioAcima));
}

Currency ValorDeCentavosTEF(const QString& texto, bool* foraDoLimite) {
    if (foraDoLimite)
        *foraDoLimite = false;
    // Separators are dropped, not interpreted: "1.234,56" becomes 123456 cents, and a plain "12"
    // is 0,12.
    QString t = texto.trimmed();
    t.remove(QLatin1Char(',')).remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 centavos = t.toLongLong(&ok);
    if (ok && centavos >= -MaxCentavosTEF && centavos <= MaxCentavosTEF)
        return Currency::DeEscalado(centavos * (Currency::Escala / 100));
    // A number too long even for 64 bits is as much out of range as one that
    // only fails the limit; any other text is no number at all.
    if (foraDoLimite && (ok || NumeroInteiroTEF(t)))
        *foraDoLimite = true;
    return Currency();
}

// An empty text or a sign alone is not a number.
bool NumeroInteiroTEF(QStringView texto) {
    if (texto.startsWith(QLatin1Char('-')) || texto.startsWith(QLatin1Char('+')))
        texto = texto.mid(1);
    return !texto.isEmpty() && std::all_of(texto.begin(), texto.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

int TFisInformacao::AsInteger() const {
    bool ok = false;
    const int v = FTexto.trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TFisInformacao::SetAsInteger(int valor) {
    FTexto = valor == 0 ? QString() : QString::number(valor);
}

qint64 TFisInformacao::AsInt64() const {
    bool ok = false;
    const qint64 v = FTexto.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

void TFisInformacao::SetAsInt64(qint64 valor) {
    FTexto = valor == 0 ? QString() : QString::number(valor);
}

Currency TFisInformacao::AsValor(bool* foraDoLimite) const {
    return ValorDeCentavosTEF(FTexto, foraDoLimite);
}

void TFisInformacao::SetAsValor(Currency valor) {
    const qint64 centavos = CentavosTEF(valor);
    if (centavos == 0) {
        FTexto.clear();
        return;
    }
    // The sign goes on after the padding, so it does not use up one of the three digits: -5 cents
    // is "-005".
    const QString digitos =
        QString::number(centavos < 0 ? -centavos : centavos).rightJustified(3, QLatin1Char('0'));
    FTexto = centavos < 0 ? QLatin1Char('-') + digitos : digitos;
}

QDate TFisInformacao::AsDate() const {
    const QString d = SoDigitos(FTexto);
    if (d.size() == 6) {
        // Integer division gives the century: with a current year of 2025, "311224" reads as
        // 31/12/2024.
        const int seculo = Hoje().year() / 100 * 100;
        return QDate(seculo + d.mid(4, 2).toInt(), d.mid(2, 2).toInt(), d.left(2).toInt());
    }
    if (d.size() == 8)
        return QDate(d.mid(4, 4).toInt(), d.mid(2, 2).toInt(), d.left(2).toInt());
    return {};
}

void TFisInformacao::SetAsDate(const QDate& data) {
    FTexto = data.isValid() ? data.toString(QStringLiteral("ddMMyyyy")) : QString();
}

QTime TFisInformacao::AsTime() const {
    const QString d = SoDigitos(FTexto);
    // Digits after the sixth are ignored, and values such as hour 25 give an invalid QTime.
    if (d.size() < 6)
        return {};
    return QTime(d.left(2).toInt(), d.mid(2, 2).toInt(), d.mid(4, 2).toInt());
}

void TFisInformacao::SetAsTime(const QTime& hora) {
    FTexto = hora.isValid() ? hora.toString(QStringLiteral("HHmmss")) : QString();
}

QDateTime TFisInformacao::AsTimeStampSEC() const {
    const QString d = SoDigitos(FTexto);
    if (d.size() < 10)
        return {};
    const QDate data(Hoje().year(), d.mid(2, 2).toInt(), d.left(2).toInt());
    const QTime hora(d.mid(4, 2).toInt(), d.mid(6, 2).toInt(), d.mid(8, 2).toInt());
    // QDateTime would replace an invalid time with midnight, so both parts are checked first.
    // "2902" fails here when the current year is not a leap year.
    if (!data.isValid() || !hora.isValid())
        return {};
    return QDateTime(data, hora);
}

} // namespace velk
