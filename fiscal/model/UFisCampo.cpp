/*
 * Converts field values between their forms: QVariant to text, fixed-decimal text, integer or
 * date, and tolerant text back to numbers, money and dates. FormataDecimal sends Currency of up to
 * 10 places to integer arithmetic in FormataMoeda and other readable amounts to FormataDigitos;
 * both round half away from zero on decimal digits. Date texts go through LeDataHoraTexto and
 * Monta, while numeric dates count days from kDataZero. The date readers raise EConvertError on
 * bad input, as FormataDecimal does for numbers out of range; the other number readers return
 * false or zero.
 */
#include "UFisCampo.h"

#include <QRegularExpression>
#include <QTime>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace velk {

namespace {

// Day 0 of the numeric dates: 1.5 is noon on 31 December 1899. It also stands for "no date" in
// DataNula and carries values that have only a time.
const QDate kDataZero(1899, 12, 30);

// Currency is not a built-in Qt type, so it has no constant for a switch and is recognised by
// comparing meta types.
bool EhCurrency(const QVariant& valor) {
    return valor.metaType() == QMetaType::fromType<Currency>();
}

// Currency, bool and numeric text do not count as numbers here; callers that accept Currency or
// text test for them separately.
bool EhNumero(const QVariant& valor) {
    switch (valor.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool EhInteiroNativo(const QVariant& valor) {
    return EhNumero(valor) && valor.metaType().id() != QMetaType::Double &&
           valor.metaType().id() != QMetaType::Float;
}

// Shortest text that reads back as the same double, never in exponent form.
QString DoubleCurto(double v) {
    // Fixed notation of a double can be long: the largest has 309 digits and the smallest needs
    // over 320 decimals. 400 characters hold both, sign included.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

// Without a point the text is left alone, so "100" does not shrink to "1". With one, "1.50" gives
// "1.5" and "2.00" gives "2".
QString SemZerosFinais(QString texto) {
    if (!texto.contains(u'.'))
        return texto;
    while (texto.endsWith(u'0'))
        texto.chop(1);
    if (texto.endsWith(u'.'))
        texto.chop(1);
    return texto;
}

// Accepts ASCII digits alone, since QChar::isDigit would also pass digits of other scripts. Empty
// text is no number and gives false.
bool SoDigitos(QStringView s) {
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

[[noreturn]] void DataInvalida(const QString& texto) {
    throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(texto));
}

// Both tests are needed: toInt catches overflow but accepts a sign, and SoDigitos refuses the
// sign. The error quotes the whole original text, not just this part.
int ParteNumerica(const QString& parte, const QString& texto) {
    bool ok = false;
    int n = parte.toInt(&ok);
    if (!ok || !SoDigitos(parte))
        DataInvalida(texto);
    return n;
}

// Reads hh:mm or hh:mm:ss; an empty part, from a text with only a date, is midnight.
QTime LeHora(QString parte, const QString& texto) {
    if (parte.isEmpty())
        return QTime(0, 0);
    // The zone is cut off and not applied: "10:30:00-03:00" stays 10:30, the local time as
    // written. Fractions of a second are dropped below, without rounding.
    static const QRegularExpression fuso(QStringLiteral("(Z|[+-]\\d{2}(:?\\d{2})?)$"));
    parte.remove(fuso);
    int ponto = parte.indexOf(u'.');
    if (ponto >= 0)
        parte.truncate(ponto);
    const QStringList p = parte.split(u':');
    if (p.size() < 2 || p.size() > 3)
        DataInvalida(texto);
    int h = ParteNumerica(p[0], texto);
    int m = ParteNumerica(p[1], texto);
    int s = p.size() == 3 ? ParteNumerica(p[2], texto) : 0;
    QTime hora(h, m, s);
    if (!hora.isValid())
        DataInvalida(texto);
    return hora;
}

QDateTime Monta(int ano, int mes, int dia, const QTime& hora, const QString& texto) {
    // Year 0 means an unfilled date and gives a null value. This test comes before the validity
    // check, so "00000000" does not raise an error.
    if (ano == 0)
        return {};
    QDate data(ano, mes, dia);
    if (!data.isValid())
        DataInvalida(texto);
    return QDateTime(data, hora);
}

// A plain decimal text ("-123.456": "." as separator, no exponent) with
// exactly `casas` decimals, rounded half away from zero on its digits. Works
// in buffers on the stack: only the result texts are allocated.
DecimalFormatado FormataDigitos(const char16_t* texto, qsizetype n, int casas, QChar separador) {
    using Digitos = QVarLengthArray<char16_t, 48>;
    // An empty range counts as all zero, so a text without a fraction is a whole number.
    const auto todosZero = [](const char16_t* de, const char16_t* ate) {
        return std::all_of(de, ate, [](char16_t c) { return c == u'0'; });
    };
    DecimalFormatado r;
    r.lido = true;
    const char16_t* fim = texto + n;
    const bool negativo = texto != fim && *texto == u'-';
    if (texto != fim && (*texto == u'-' || *texto == u'+'))
        ++texto;
    const char16_t* ponto = std::find(texto, fim, u'.');
    const char16_t* fracao = ponto == fim ? fim : ponto + 1;
    const qsizetype tamanhoFracao = fim - fracao;

    Digitos inteiro;
    inteiro.append(texto, ponto - texto);
    if (inteiro.isEmpty())
        inteiro.append(u'0');
    qsizetype zeros = 0;
    // Leading zeros go, but one digit stays: "007" becomes "7" and "000" becomes "0".
    while (inteiro.size() - zeros > 1 && inteiro[zeros] == u'0')
        ++zeros;
    inteiro.remove(0, zeros);

    r.inteiro = todosZero(fracao, fim);
    r.zero = r.inteiro && todosZero(inteiro.begin(), inteiro.end());

    // the fraction cut or completed to `casas` + 10 digits
    Digitos estendida;
    // Looking ten digits past the wanted places hides the noise of binary sums. 0.1 + 0.2 reads
    // 0.30000000000000004; with casas 2 just twelve decimals are kept, all zero after the 3, so
    // excedeCasas stays false.
    for (qsizetype i = 0; i < casas + 10; ++i)
        estendida.append(i < tamanhoFracao ? fracao[i] : u'0');
    r.excedeCasas = !todosZero(estendida.begin() + casas, estendida.end());

    Digitos digitos = inteiro;
    digitos.append(estendida.data(), casas);
    // The first dropped digit alone decides. The double 1.005 arrives as the text "1.005", so two
    // places give "1.01" although its binary value lies slightly below.
    if (estendida[casas] >= u'5') {
        qsizetype i = digitos.size() - 1;
        while (i >= 0) {
            if (digitos[i] == u'9') {
                digitos[i] = u'0';
                --i;
            } else {
                digitos[i] = static_cast<char16_t>(digitos[i] + 1);
                break;
            }
        }
        // The carry ran past the first digit: 9.995 with two places goes from 999 to 000 and
        // becomes 1000, written "10.00".
        if (i < 0)
            digitos.insert(digitos.begin(), u'1');
    }
    const bool resultadoZero = todosZero(digitos.begin(), digitos.end());

    Digitos saida;
    // The sign depends on the rounded result, so -0.001 with two places gives "0.00" and not
    // "-0.00".
    if (negativo && !resultadoZero)
        saida.append(u'-');
    // digitos holds integer and decimal digits in one run; its last `casas` digits are the
    // decimals, also after a carry has made it longer.
    saida.append(digitos.data(), digitos.size() - casas);
    if (casas > 0) {
        saida.append(separador.unicode());
        saida.append(digitos.data() + digitos.size() - casas, casas);
    }
    r.texto = QString(reinterpret_cast<const QChar*>(saida.data()), saida.size());
    // textoInteiro is filled only when the value itself has no fraction; a value that merely
    // rounds to a whole number leaves it empty.
    if (r.inteiro) {
        Digitos todo;
        if (negativo && !r.zero)
            todo.append(u'-');
        todo.append(inteiro.data(), inteiro.size());
        r.textoInteiro = QString(reinterpret_cast<const QChar*>(todo.data()), todo.size());
    }
    return r;
}

// The text of zero with 0 to 10 places and "." or "," (index 1): zero is the
// most frequent amount of a document (optional totals and taxes), so its
// texts are made once and shared.
const QString& TextoZero(int casas, bool virgula) {
    // A static local is built once, even with several threads. The index is not checked here, so
    // callers must keep `casas` within 0 to 10.
    static const auto textos = [] {
        std::array<std::array<QString, 11>, 2> t;
        for (int v = 0; v < 2; ++v) {
            for (int c = 0; c <= 10; ++c) {
                t[v][c] = QStringLiteral("0");
                if (c > 0)
                    t[v][c] += (v ? QStringLiteral(",") : QStringLiteral(".")) + QString(c, u'0');
            }
        }
        return t;
    }();
    return textos[virgula ? 1 : 0][casas];
}

// FormataDecimal of a fixed-point amount, done on its integer: the same
// result as the text path below, without a text per step. Money and
// quantities, most of a document's numbers, come this way.
DecimalFormatado FormataMoeda(Currency valor, int casas, QChar separador) {
    constexpr int kCasasMoeda = 4; // Currency::Escala
    const int64_t escalado = valor.Escalado();
    const bool negativo = escalado < 0;
    // Negating in unsigned arithmetic also covers the lowest int64, whose positive value does not
    // fit in int64.
    const uint64_t absoluto =
        negativo ? uint64_t(0) - static_cast<uint64_t>(escalado) : static_cast<uint64_t>(escalado);
    const uint64_t inteiro = absoluto / uint64_t(Currency::Escala);
    const uint64_t fracao = absoluto % uint64_t(Currency::Escala);

    DecimalFormatado r;
    r.lido = true;
    r.zero = absoluto == 0;
    r.inteiro = fracao == 0;
    // Zero needs no rounding or sign, so it leaves early with the shared text, within the limits
    // of the table in TextoZero.
    if (r.zero && casas >= 0 && casas <= 10 && (separador == u'.' || separador == u',')) {
        r.texto = TextoZero(casas, separador == u',');
        r.textoInteiro = TextoZero(0, false);
        return r;
    }
    uint64_t parteInteira = inteiro;
    uint64_t parteDecimal = fracao; // `casasDecimal` digits
    int casasDecimal = kCasasMoeda;
    // Example with 12.3456 and two places: fracao is 3456 and divisor 100. The remainder 56 sets
    // excedeCasas, the first dropped digit is 5, and parteDecimal becomes 34 + 1 = 35, giving
    // "12.35".
    if (casas < kCasasMoeda) {
        uint64_t divisor = 1;
        for (int i = casas; i < kCasasMoeda; ++i)
            divisor *= 10;
        r.excedeCasas = fracao % divisor != 0;
        // half away from zero on the first digit dropped
        const bool sobe = (fracao / (divisor / 10)) % 10 >= 5;
        parteDecimal = fracao / divisor + (sobe ? 1 : 0);
        casasDecimal = casas;
        // Rounding filled the fraction: 0.9999 with two places gives 99 + 1 = 100, which is 10000
        // / 100, so the decimals go back to 0 and the integer part grows to 1.
        if (parteDecimal == uint64_t(Currency::Escala) / divisor) {
            parteDecimal = 0;
            ++parteInteira;
        }
    }
    const bool resultadoZero = parteInteira == 0 && parteDecimal == 0;

    char texto[48];
    char* p = texto;
    if (negativo && !resultadoZero)
        *p++ = '-';
    p = std::to_chars(p, texto + sizeof texto, parteInteira).ptr;
    if (casas > 0) {
        *p++ = static_cast<char>(separador.unicode() < 0x80 ? separador.unicode() : '.');
        char digitos[kCasasMoeda];
        // Filled from the right so that leading zeros of the fraction survive: 5 with two places
        // gives "05". Places beyond the four stored ones are completed with zeros in the next
        // loop.
        for (int i = casasDecimal - 1; i >= 0; --i) {
            digitos[i] = static_cast<char>('0' + parteDecimal % 10);
            parteDecimal /= 10;
        }
        for (int i = 0; i < casas; ++i)
            *p++ = i < casasDecimal ? digitos[i] : '0';
    }
    r.texto = QString::fromLatin1(texto, p - texto);
    // A separator outside ASCII does not fit the char buffer, so "." held its place until now.
    // Without decimals there is no point to replace.
    if (separador.unicode() >= 0x80 && casas > 0)
        r.texto[r.texto.indexOf(u'.')] = separador;

    if (r.inteiro) {
        p = texto;
        if (negativo && !r.zero)
            *p++ = '-';
        p = std::to_chars(p, texto + sizeof texto, inteiro).ptr;
        r.textoInteiro = QString::fromLatin1(texto, p - texto);
    }
    return r;
}

} // namespace

EConvertError::EConvertError(const QString& mensagem)
    : std::runtime_error(mensagem.toStdString()) {}

// Types not listed give 0 decimals, the same as a whole number.
int CasasDecimaisTipo(TFisTipoCampo tipo) {
    switch (tipo) {
    case tcDe1:
        return 1;
    case tcDe2:
        return 2;
    case tcDe3:
        return 3;
    case tcDe4:
        return 4;
    case tcDe5:
        return 5;
    case tcDe6:
        return 6;
    case tcDe7:
        return 7;
    case tcDe8:
        return 8;
    case tcDe10:
        return 10;
    default:
        return 0;
    }
}

QString ValorParaTexto(const QVariant& valor) {
    if (!valor.isValid() || valor.isNull())
        return {};
    if (EhCurrency(valor))
        return SemZerosFinais(valor.value<Currency>().ParaTextoXml(4));
    switch (valor.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // A float is widened first, so its text shows the double it becomes: 0.1f gives
        // 0.10000000149011612.
        return SemZerosFinais(DoubleCurto(valor.toDouble()));
    case QMetaType::QDateTime: {
        const QDateTime m = valor.toDateTime();
        // A time of exactly midnight is left out, so the text does not tell a plain date from a
        // moment at 00:00:00.
        return m.time() == QTime(0, 0) ? m.toString(QStringLiteral("dd/MM/yyyy"))
                                       : m.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case QMetaType::QDate:
        return valor.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime:
        return valor.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return valor.toString();
    }
}

static QString NormalizaDecimal(const QString& texto);

// Text and numbers that cannot be read are told apart by r.lido and not by the text, because the
// fallback looks like a zero amount.
DecimalFormatado FormataDecimal(const QVariant& valor, int casas, QChar separador) {
    DecimalFormatado r;
    QString texto; // "-123.456" with "." and no exponent
    if (EhCurrency(valor)) {
        // FormataMoeda works in a small fixed buffer, so more than ten places take the slower way
        // through text.
        if (casas <= 10)
            return FormataMoeda(valor.value<Currency>(), casas, separador);
        texto = valor.value<Currency>().ParaTextoXml(4);
        r.lido = true;
    } else if (EhNumero(valor)) {
        const double v = valor.toDouble();
        // A NaN or an amount no fiscal field can hold is a fault upstream:
        // written as 0 it would go unnoticed on a signed document.
        if (!std::isfinite(v))
            throw EConvertError(
                QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(v));
        // The limit also holds for native integers. It lies below 2^53, so doubles that pass still
        // hold whole units exactly.
        if (std::fabs(v) >= 1e15)
            throw EConvertError(
                QStringLiteral("'%1' está fora do intervalo de valores permitido").arg(v));
        if (!EhInteiroNativo(valor)) {
            // straight from the digits: no text is made for a double
            char buf[400];
            const auto fim = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr;
            char16_t largo[400];
            std::copy(buf, fim, largo);
            return FormataDigitos(largo, fim - buf, casas, separador);
        }
        texto = valor.toString();
        r.lido = true;
    } else if (valor.metaType().id() == QMetaType::QString) {
        texto = NormalizaDecimal(valor.toString());
        r.lido = !texto.isEmpty();
    }
    if (!r.lido) {
        // This fallback has two decimals whatever `casas` and `separador` ask for; check lido
        // before using it.
        r.texto = QStringLiteral("0.00");
        r.textoInteiro = QStringLiteral("0");
        return r;
    }

    return FormataDigitos(reinterpret_cast<const char16_t*>(texto.utf16()), texto.size(), casas,
                          separador);
}

// Converts only when nothing is lost: a fraction, an overflow or other text gives false, and
// resultado then keeps its old value. With de64bits false the result must also fit in 32 bits.
bool ValorParaInteiro(const QVariant& valor, bool de64bits, qint64& resultado) {
    if (!valor.isValid() || valor.isNull())
        return false;
    bool ok = false;
    qint64 n = 0;
    if (EhCurrency(valor)) {
        const Currency c = valor.value<Currency>();
        if (c.Escalado() % Currency::Escala != 0)
            return false;
        n = c.Escalado() / Currency::Escala;
        ok = true;
    } else if (EhInteiroNativo(valor)) {
        // The test comes before the conversion, since an unsigned value above the int64 maximum
        // would turn negative.
        if (valor.metaType().id() == QMetaType::ULongLong &&
            valor.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return false;
        n = valor.toLongLong(&ok);
    } else if (EhNumero(valor)) {
        const double v = valor.toDouble();
        // 9.2e18 lies just under 2^63, about 9.223e18, so the cast below stays within qint64.
        if (!std::isfinite(v) || v != std::trunc(v) || std::fabs(v) > 9.2e18)
            return false;
        n = static_cast<qint64>(v);
        ok = true;
    } else {
        const QString s = valor.toString().trimmed();
        static const QRegularExpression inteiro(QStringLiteral("^[+-]?\\d+$"));
        if (!inteiro.match(s).hasMatch())
            return false;
        n = s.toLongLong(&ok);
    }
    if (!ok)
        return false;
    if (!de64bits &&
        (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()))
        return false;
    resultado = n;
    return true;
}

// Whole part is the day, fraction the time of day. The fraction counts forward for negative
// numbers too: -1.25 is 06:00 on 29 December 1899. Zero means no date and gives a null value.
QDateTime DiasParaDataHora(double dias) {
    if (dias == 0 || !std::isfinite(dias))
        return {};
    double inteiro = std::trunc(dias);
    qint64 ms = std::llround(std::fabs(dias - inteiro) * 86400000.0);
    qint64 d = static_cast<qint64>(inteiro);
    // Rounding to milliseconds can reach a full day, which QTime cannot hold: 1.9999999999 becomes
    // day 2 at midnight, 1 January 1900.
    if (ms >= 86400000) {
        ms -= 86400000;
        d += dias < 0 ? -1 : 1;
    }
    return QDateTime(kDataZero.addDays(d), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

double DataHoraParaDias(const QDateTime& momento) {
    if (momento.isNull() || !momento.date().isValid())
        return 0;
    const double dias = static_cast<double>(kDataZero.daysTo(momento.date()));
    const double fracao = momento.time().msecsSinceStartOfDay() / 86400000.0;
    // Mirror of DiasParaDataHora: before day 0 the time is subtracted, so 06:00 on 29 December
    // 1899 gives -1 - 0.25 = -1.25.
    return dias >= 0 ? dias + fracao : dias - fracao;
}

bool DataNula(int ano, int mes, int dia) {
    return ano == 1899 && mes == 12 && dia == 30;
}

// An invalid date also counts as null here, while the overload with three numbers compares them
// with day 0 and checks nothing else.
bool DataNula(const QDate& data) {
    return !data.isValid() || data == kDataZero;
}

QDateTime ValorParaDataHora(const QVariant& valor) {
    if (!valor.isValid() || valor.isNull())
        return {};
    switch (valor.metaType().id()) {
    case QMetaType::QDateTime:
        return valor.toDateTime();
    case QMetaType::QDate:
        return QDateTime(valor.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        return QDateTime(kDataZero, valor.toTime());
    case QMetaType::QString: {
        const QString s = valor.toString().trimmed();
        if (s.isEmpty())
            return {};
        // One or two digits and a slash mean day first, as in "05/03/2024" for 5 March. Other text
        // is read year first, so "2024-03-05" and "20240305" give the same day.
        static const QRegularExpression diaPrimeiro(QStringLiteral("^\\d{1,2}/"));
        return LeDataHoraTexto(s, diaPrimeiro.match(s).hasMatch() ? TOrdemData::DiaMesAno
                                                                  : TOrdemData::AnoMesDia);
    }
    default:
        if (EhNumero(valor))
            return DiasParaDataHora(valor.toDouble());
        throw EConvertError(
            QStringLiteral("'%1' não é uma data e hora válida").arg(ValorParaTexto(valor)));
    }
}

// Compares the first place of each letter, in either case: "dd/MM/yyyy" has D at 0, M at 3 and Y
// at 6, so day first. A missing letter or another order falls back to year first.
TOrdemData OrdemDoPadrao(const QString& padrao) {
    const QString p = padrao.toUpper();
    int a = p.indexOf(u'Y'), m = p.indexOf(u'M'), d = p.indexOf(u'D');
    if (a < 0 || m < 0 || d < 0)
        return TOrdemData::AnoMesDia;
    if (d < m && m < a)
        return TOrdemData::DiaMesAno;
    if (m < d && d < a)
        return TOrdemData::MesDiaAno;
    return TOrdemData::AnoMesDia;
}

// Digits alone are cut by length: 8 is a date in the given order, while 6 (year and month, read as
// day 1) and 14 (date and time) are accepted only year first. So "202403" is 1 March 2024. Other
// lengths raise, and empty text gives a null value.
QDateTime LeDataHoraTexto(const QString& texto, TOrdemData ordem) {
    const QString s = texto.trimmed();
    if (s.isEmpty())
        return {};
    if (SoDigitos(s)) {
        if (s.size() == 6 && ordem == TOrdemData::AnoMesDia)
            return Monta(s.left(4).toInt(), s.mid(4, 2).toInt(), 1, QTime(0, 0), texto);
        if (s.size() == 8) {
            switch (ordem) {
            case TOrdemData::AnoMesDia:
                return Monta(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt(),
                             QTime(0, 0), texto);
            case TOrdemData::DiaMesAno:
                return Monta(s.mid(4, 4).toInt(), s.mid(2, 2).toInt(), s.left(2).toInt(),
                             QTime(0, 0), texto);
            case TOrdemData::MesDiaAno:
                return Monta(s.mid(4, 4).toInt(), s.left(2).toInt(), s.mid(2, 2).toInt(),
                             QTime(0, 0), texto);
            }
        }
        if (s.size() == 14 && ordem == TOrdemData::AnoMesDia) {
            QTime hora(s.mid(8, 2).toInt(), s.mid(10, 2).toInt(), s.mid(12, 2).toInt());
            if (!hora.isValid())
                DataInvalida(texto);
            return Monta(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt(), hora, texto);
        }
        DataInvalida(texto);
    }
    // The first "T" or blank parts date from time. Cutting here, before "-" becomes "/", keeps the
    // minus of a zone such as "-03:00" out of the date.
    int corte = -1;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'T' || s[i] == u' ') {
            corte = i;
            break;
        }
    }
    QString data = corte < 0 ? s : s.left(corte);
    QString hora = corte < 0 ? QString() : s.mid(corte + 1).trimmed();
    data.replace(u'-', u'/');
    const QStringList p = data.split(u'/');
    if (p.size() != 3)
        DataInvalida(texto);
    int a = 0, m = 0, d = 0;
    switch (ordem) {
    case TOrdemData::AnoMesDia:
        a = ParteNumerica(p[0], texto), m = ParteNumerica(p[1], texto),
        d = ParteNumerica(p[2], texto);
        break;
    case TOrdemData::DiaMesAno:
        d = ParteNumerica(p[0], texto), m = ParteNumerica(p[1], texto),
        a = ParteNumerica(p[2], texto);
        break;
    case TOrdemData::MesDiaAno:
        m = ParteNumerica(p[0], texto), d = ParteNumerica(p[1], texto),
        a = ParteNumerica(p[2], texto);
        break;
    }
    // Tested before LeHora runs, so an unfilled date gives null even if its time part could not be
    // read.
    if (a == 0)
        return {};
    return Monta(a, m, d, LeHora(hora, texto), texto);
}

// "1.234,5" -> "1234.5": only the last separator stays, as "."; empty when the
// text is no plain decimal number.
static QString NormalizaDecimal(const QString& texto) {
    const QString s = texto.trimmed();
    // The last separator is taken as the decimal one even when it stands alone: "1.234" is one and
    // a bit, not a thousand, and "1,234.5" gives "1234.5".
    const int ultimo = std::max(s.lastIndexOf(u'.'), s.lastIndexOf(u','));
    QString limpo;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'.' || s[i] == u',') {
            if (i == ultimo)
                limpo += u'.';
        } else {
            limpo += s[i];
        }
    }
    // Refuses exponents, currency signs and inner blanks, but lets "5." and ".5" through;
    // LeMoedaTolerante completes those itself.
    static const QRegularExpression numero(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return numero.match(limpo).hasMatch() ? limpo : QString();
}

bool LeDecimalTolerante(const QString& texto, double& resultado) {
    const QString limpo = NormalizaDecimal(texto);
    if (limpo.isEmpty())
        return false;
    bool ok = false;
    double v = limpo.toDouble(&ok); // always the C locale
    if (!ok)
        return false;
    resultado = v;
    return true;
}

// With casasImplicitas above 0 the text must be bare digits, with an optional minus, whose last
// places are the decimals: "1234" with 2 is 12.34. Otherwise a written separator is read. On
// false, resultado is left unchanged.
bool LeMoedaTolerante(const QString& texto, Currency& resultado, int casasImplicitas) {
    QString limpo;
    if (casasImplicitas > 0) {
        QString s = texto.trimmed();
        const bool negativo = s.startsWith(u'-');
        if (negativo)
            s.remove(0, 1);
        if (!SoDigitos(s))
            return false;
        // Short texts are filled with zeros first: "5" with 2 places becomes "05", then ".05", and
        // the step below puts the missing zero in front, "0.05".
        s = s.rightJustified(casasImplicitas, u'0');
        limpo = (negativo ? QStringLiteral("-") : QString()) + s.left(s.size() - casasImplicitas) +
                u'.' + s.right(casasImplicitas);
    } else {
        limpo = NormalizaDecimal(texto);
    }
    if (limpo.isEmpty())
        return false;
    // These steps give the parser one plain shape, without a plus and with digits on both sides of
    // any point.
    if (limpo.startsWith(u'+'))
        limpo.remove(0, 1);
    if (limpo.startsWith(u'.') || limpo.startsWith(QStringLiteral("-.")))
        limpo.insert(limpo.indexOf(u'.'), u'0');
    if (limpo.endsWith(u'.'))
        limpo.chop(1);
    const std::optional<Currency> valor = Currency::DeTextoXml(limpo, Arredondamento::MeioAcima);
    if (!valor)
        return false;
    resultado = *valor;
    return true;
}

bool LeDecimalImplicito(const QString& texto, int casas, double& resultado) {
    QString s = texto.trimmed();
    // The minus is taken off before the zeros are filled in, or "-5" would get them in front of
    // its sign. It is applied again to the result.
    bool negativo = s.startsWith(u'-');
    if (negativo)
        s.remove(0, 1);
    if (!SoDigitos(s))
        return false;
    s = s.rightJustified(casas, u'0');
    QString numero = s.left(s.size() - casas) + u'.' + s.right(casas);
    bool ok = false;
    double v = numero.toDouble(&ok);
    if (!ok)
        return false;
    resultado = negativo ? -v : v;
    return true;
}

// Collects the digits and skips whatever stands between them, so "12.345-6" gives 123456. A minus
// counts only as the first character. No digits and overflow both give 0, which callers cannot
// tell from a real zero.
qint64 LeInteiroDigitos(const QString& texto, bool de64bits) {
    const QString s = texto.trimmed();
    bool negativo = s.startsWith(u'-');
    quint64 n = 0;
    bool algum = false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            continue;
        algum = true;
        const quint64 digito = c.unicode() - u'0';
        // Tested before multiplying, because an unsigned overflow would wrap silently into a
        // smaller number.
        if (n > (std::numeric_limits<quint64>::max() - digito) / 10)
            return 0;
        n = n * 10 + digito;
    }
    if (!algum)
        return 0;
    const quint64 limite = de64bits ? quint64(std::numeric_limits<qint64>::max())
                                    : quint64(std::numeric_limits<qint32>::max());
    // The negative range reaches one further: in 32 bits "-2147483648" is accepted while
    // "2147483648" gives 0.
    if (n > limite + (negativo ? 1 : 0))
        return 0;
    return negativo ? qint64(0 - n) : qint64(n);
}

QString ReduzAsciiImprimivel(const QString& texto) {
    // Text already made of printable ASCII (most fields) comes back as it is,
    // without the three copies of the decomposition below.
    const bool jaAscii = std::all_of(texto.cbegin(), texto.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 32 && u <= 126) || u == u'\b' || u == u'\n' || u == u'\r';
    });
    if (jaAscii)
        return texto;
    // Compatibility decomposition splits a letter from its accent, so dropping the marks below
    // turns "ação" into "acao"; it also opens signs such as "ª" into "a".
    const QString decomposto = texto.normalized(QString::NormalizationForm_KD);
    QString r;
    r.reserve(decomposto.size());
    // Walking whole code points makes a character outside the basic plane one blank, not two. Tabs
    // become blanks as well, since they are not in the accepted set.
    for (char32_t c : decomposto.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
            cat == QChar::Mark_Enclosing)
            continue;
        if ((c >= 32 && c <= 126) || c == u'\b' || c == u'\n' || c == u'\r')
            r += QChar(static_cast<char16_t>(c));
        else
            r += u' ';
    }
    return r;
}

QString AjustaEspacosEQuebras(QString texto, bool espacos, bool quebraLinha,
                              const QString& quebra) {
    if (espacos) {
        // One pass does not finish a long run: five blanks become three, then two, then one.
        while (texto.contains(QStringLiteral("  ")))
            texto.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    if (quebraLinha && !QStringView(texto).trimmed().isEmpty()) {
        // Searched first: a replace without a match still costs a copy.
        if (texto.contains(u'\r')) {
            // The pair goes first; otherwise "\r\n" would turn into two breaks.
            texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            texto.replace(u'\r', u'\n');
        }
        if (quebra != QStringLiteral("\n") && texto.contains(u'\n'))
            texto.replace(QStringLiteral("\n"), quebra);
    }
    // trim every control character and blank at both ends (read through a
    // const view: the non-const operator[] would copy a shared text)
    const QStringView v(texto);
    // Runs whatever the flags are, and after the breaks were replaced: with ";" as quebra, "a\n"
    // ends as "a;", because the new mark is no longer a blank.
    int i = 0, f = texto.size();
    while (i < f && v[i].unicode() <= 32)
        ++i;
    while (f > i && v[f - 1].unicode() <= 32)
        --f;
    return texto.mid(i, f - i);
}

// Decodes in a single pass and does not read its own output again, so "&amp;lt;" gives "&lt;" and
// not a bracket. What is not a known entity stays as written.
QString DecodificaEntidadesXml(const QString& texto) {
    if (!texto.contains(u'&'))
        return texto;
    QString r;
    r.reserve(texto.size());
    int i = 0;
    while (i < texto.size()) {
        if (texto[i] != u'&') {
            r += texto[i++];
            continue;
        }
        int fim = texto.indexOf(u';', i + 1);
        // A loose "&" has no ";" near it. The limit allows names of up to 11 characters, so a
        // semicolon far ahead in the text is not taken as the end of an entity.
        if (fim < 0 || fim - i > 12) {
            r += texto[i++];
            continue;
        }
        const QString nome = texto.mid(i + 1, fim - i - 1);
        QString troca;
        if (nome == u"amp")
            troca = QStringLiteral("&");
        else if (nome == u"lt")
            troca = QStringLiteral("<");
        else if (nome == u"gt")
            troca = QStringLiteral(">");
        else if (nome == u"quot")
            troca = QStringLiteral("\"");
        else if (nome == u"apos")
            troca = QStringLiteral("'");
        else if (nome.startsWith(u'#')) {
            bool ok = false;
            uint codigo = nome.startsWith(u"#x") || nome.startsWith(u"#X")
                              ? nome.mid(2).toUInt(&ok, 16)
                              : nome.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values above 0x10FFFF are no characters; they leave `troca`
            // null, and the reference stays in the text.
            if (ok && codigo > 0 && codigo <= 0x10FFFF && (codigo < 0xD800 || codigo > 0xDFFF)) {
                const char32_t c = codigo;
                troca = QString::fromUcs4(&c, 1);
            }
        }
        // Null marks an unknown name. Only the "&" is copied, and reading goes on right behind it,
        // so an entity that starts before that ";" is still found.
        if (troca.isNull()) {
            r += texto[i++];
            continue;
        }
        r += troca;
        i = fim + 1;
    }
    return r;
}

} // namespace velk
