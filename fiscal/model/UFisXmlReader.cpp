/*
 * Holds the bytes of a document beside a DOM document that starts empty, and turns the text of
 * single elements into typed values. Loading only fills the byte buffer; nothing here parses it
 * into the DOM. Integers and times go through the two strict parsers, which raise on malformed
 * text, while the other kinds are passed on to shared conversion functions.
 */
#include "UFisXmlReader.h"

#include "UCaminhos.h"
#include "UFisDFeException.h"
#include "UFisXmlWriter.h"

#include <QFile>
#include <QIODevice>
#include <limits>

namespace velk {

TFisXmlReader::TFisXmlReader() : FDocument(std::make_unique<TFisXmlDocument>()) {}

TFisXmlReader::~TFisXmlReader() = default;

bool TFisXmlReader::CarregarArquivo(const QString& caminho) {
    QFile arquivo(MapeiaCaminho(caminho));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EFisDFeException(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                   .arg(caminho, arquivo.errorString()));
    return CarregarArquivo(arquivo);
}

bool TFisXmlReader::CarregarArquivo(QIODevice& stream) {
    FArquivo = stream.readAll();
    return true;
}

qint64 LeInteiroEstrito(const QString& texto, bool de64bits) {
    const QString s = texto.trimmed();
    if (s.isEmpty())
        return 0;
    const auto invalido = [&s] {
        return EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(s));
    };
    qsizetype i = 0;
    const bool negativo = s.front() == u'-';
    if (negativo || s.front() == u'+')
        ++i;
    if (i == s.size())
        throw invalido();
    // A negative number may be one larger in magnitude: in 32 bits, 2147483647 but -2147483648.
    const quint64 limite = (de64bits ? quint64(std::numeric_limits<qint64>::max())
                                     : quint64(std::numeric_limits<qint32>::max())) +
                           (negativo ? 1 : 0);
    quint64 n = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c < u'0' || c > u'9')
            throw invalido();
        const quint64 digito = c.unicode() - u'0';
        // Tested before multiplying, so n never passes the limit or wraps. For "2147483648" in 32
        // bits, n is 214748364 at the last 8 and (2147483647 - 8) / 10 is 214748363, so it raises;
        // with a minus sign the quotient is 214748364 and it passes.
        if (n > (limite - digito) / 10)
            throw invalido();
        n = n * 10 + digito;
    }
    // Negated while unsigned, because the magnitude of the lowest 64-bit value does not fit in
    // qint64.
    return negativo ? qint64(0 - n) : qint64(n);
}

QTime LeHoraEstrita(const QString& texto) {
    const QString s = texto.trimmed();
    if (s.isEmpty())
        return QTime(0, 0);
    const auto parte = [&s](int inicio, bool& ok) {
        const QString p = s.mid(inicio, 2);
        const int n = p.toInt(&ok);
        // The digit test rejects signed parts such as "-5", which toInt accepts; the size test
        // comes first because front() needs a non-empty text.
        ok = ok && p.size() == 2 && p.front().isDigit();
        return n;
    };
    bool okHora = false, okMinuto = false, okSegundo = false;
    const int hora = parte(0, okHora);
    const int minuto = parte(3, okMinuto);
    const int segundo = parte(6, okSegundo);
    // "10:30" gives 10:30:00, but numeric seconds out of range, as in "10:30:75", make the time
    // invalid and raise.
    const QTime resultado(hora, minuto, okSegundo ? segundo : 0);
    if (!okHora || !okMinuto || !resultado.isValid())
        throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(s));
    return resultado;
}

QVariant TFisXmlReader::ObterConteudo(const TFisXmlNode* no, TFisTipoCampo tipo) const {
    switch (tipo) {
    case tcInt:
        return static_cast<int>(LeInteiroEstrito(no ? no->Content() : QString(), false));
    case tcInt64:
        return static_cast<qlonglong>(LeInteiroEstrito(no ? no->Content() : QString(), true));
    case tcHor:
        return LeHoraEstrita(no ? no->Content() : QString());
    default:
        return LerConteudoTipado(no, tipo);
    }
}

Currency TFisXmlReader::ObterMoeda(const TFisXmlNode* no, TFisTipoCampo tipo) const {
    return LerConteudoMoeda(no, tipo);
}

QString TFisXmlReader::ObterCNPJCPF(const TFisXmlNode* no) const {
    if (!no)
        return {};
    // A missing child arrives as null and reads as empty, which leads to the CPF.
    QString texto = ObterConteudo(no->Childrens().Find(QStringLiteral("CNPJ")), tcStr).toString();
    if (texto.trimmed().isEmpty())
        texto = ObterConteudo(no->Childrens().Find(QStringLiteral("CPF")), tcStr).toString();
    return texto;
}

} // namespace velk
