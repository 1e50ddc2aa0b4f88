/*
 * Turns the report settings into printed text and paths: numbers by display mask, document numbers
 * with punctuation, and the PDF folder and file name. The number formatters of TFisDFeReport pick
 * a mask, either one set in TCasasDecimais or one built from its count of places, and leave
 * rounding, grouping and trimming to FormatarPorMascara. SetNomeDocumento and SetPathPDF split a
 * full path and may fill each other's field, while PathPDF works out the final folder on each
 * call.
 */
#include "UFisDFeReport.h"

#include "UCaminhos.h"

#include <QtGlobal>
#include <cmath>

namespace velk {

namespace {

bool EhSeparador(QChar c) {
    return c == u'/' || c == u'\\';
}

qsizetype UltimoSeparador(const QString& texto) {
    for (qsizetype i = texto.size() - 1; i >= 0; --i)
        if (EhSeparador(texto.at(i)))
            return i;
    return -1;
}

bool TemExtensao(const QString& nome) {
    const qsizetype ponto = nome.lastIndexOf(u'.');
    // The dot must have text on both sides: "nota.pdf" passes, while ".pdf" and "nota." count as
    // names without extension.
    return ponto > 0 && ponto < nome.size() - 1;
}

QString ComBarraFinal(const QString& pasta) {
    if (pasta.isEmpty() || EhSeparador(pasta.back()))
        return pasta;
    return pasta + u'/';
}

// The decimals of a mask: each "0" always written, each "#" only when not zero.
QString MascaraPorCasas(int casas) {
    // Two places give ",0.00", thousands groups included; zero or fewer give "0", which has no
    // comma, so 1234 prints as 1234.
    return casas <= 0 ? QStringLiteral("0") : QStringLiteral(",0.") + QString(casas, u'0');
}

// The mask with "#" places added up to four decimals, the most a document's
// quantity has.
QString MascaraAteQuatroCasas(QString mascara) {
    const qsizetype ponto = mascara.indexOf(u'.');
    int casas = 0;
    if (ponto < 0)
        mascara += u'.';
    else
        for (qsizetype i = ponto + 1; i < mascara.size(); ++i)
            if (mascara.at(i) == u'0' || mascara.at(i) == u'#')
                ++casas;
    // ",0.00" has two places and becomes ",0.00##", so 0.347 prints as 0,347 and 0.5 as 0,50.
    return casas >= 4 ? mascara : mascara + QString(4 - casas, u'#');
}

QString AgrupaMilhares(const QString& inteiros) {
    QString r;
    const qsizetype n = inteiros.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A point goes in when the digits left are a multiple of three: 1234567 gets one with six
        // left and one with three left, giving 1.234.567.
        if (i > 0 && (n - i) % 3 == 0)
            r += u'.';
        r += inteiros.at(i);
    }
    return r;
}

} // namespace

QString FormatarPorMascara(double valor, const QString& mascara) {
    const bool milhares = mascara.contains(u',');
    const qsizetype ponto = mascara.indexOf(u'.');
    int obrigatorias = 0, opcionais = 0;
    if (ponto >= 0) {
        for (qsizetype i = ponto + 1; i < mascara.size(); ++i) {
            if (mascara.at(i) == u'0')
                ++obrigatorias;
            else if (mascara.at(i) == u'#')
                ++opcionais;
        }
    }
    const int casas = obrigatorias + opcionais;
    // Halves away from zero, as printed receipts always rounded.
    const double escala = std::pow(10.0, casas);
    // The small addend makes up for binary fractions just under a half: 1.005 * 100 is
    // 100.49999999999999, which alone would round to 100, and with the addend gives 101, printed
    // as 1,01.
    const double arredondado = std::round(std::fabs(valor) * escala + 1e-9) / escala;
    QString texto = QString::number(arredondado, 'f', casas);
    QString inteiros = texto, decimais;
    if (casas > 0) {
        inteiros = texto.section(u'.', 0, 0);
        decimais = texto.section(u'.', 1, 1);
        // Only places beyond the "0" ones are trimmed: with ",0.00##" the decimals "5000" lose two
        // zeros and 1.5 prints as 1,50.
        while (decimais.size() > obrigatorias && decimais.endsWith(u'0'))
            decimais.chop(1);
    }
    QString r = milhares ? AgrupaMilhares(inteiros) : inteiros;
    if (!decimais.isEmpty())
        r += u',' + decimais;
    // The sign depends on the rounded value, so -0.001 with two places prints as 0,00 and not
    // -0,00.
    const bool negativo = valor < 0 && (arredondado != 0);
    return negativo ? u'-' + r : r;
}

QString FormatarCNPJouCPF(const QString& documento) {
    QString d;
    for (QChar c : documento)
        if (c.isDigit())
            d += c;
    if (d.size() == 11)
        return d.left(3) + u'.' + d.mid(3, 3) + u'.' + d.mid(6, 3) + u'-' + d.mid(9, 2);
    if (d.size() == 14)
        return d.left(2) + u'.' + d.mid(2, 3) + u'.' + d.mid(5, 3) + u'/' + d.mid(8, 4) + u'-' +
               d.mid(12, 2);
    return documento;
}

QString SomenteLetrasEDigitos(const QString& texto) {
    QString r;
    // isLetterOrNumber also accepts accented letters, so the limit of 128 is what keeps them out.
    for (QChar c : texto)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            r += c;
    return r;
}

void TCasasDecimais::SetqCom(int valor) {
    FqCom = qBound(0, valor, 4);
}

void TCasasDecimais::SetvUnCom(int valor) {
    FvUnCom = qBound(0, valor, 10);
}

void TCasasDecimais::SetAliquota(int valor) {
    FAliquota = qBound(0, valor, 4);
}

TFisDFeReport::TFisDFeReport(QObject* AOwner) : QObject(AOwner) {}

TFisDFeReport::~TFisDFeReport() = default;

void TFisDFeReport::SetNumCopias(int valor) {
    if (valor >= 0)
        FNumCopias = valor;
}

void TFisDFeReport::SetNomeDocumento(const QString& valor) {
    if (valor == FNomeDocumento)
        return;
    QString nome = valor.trimmed();
    const qsizetype barra = UltimoSeparador(nome);
    if (barra >= 0) {
        // The folder is stored even when nothing follows the last separator, so "notas/" changes
        // the folder and leaves the name alone.
        FPathPDF = nome.left(barra + 1);
        nome = nome.mid(barra + 1);
    }
    if (nome.isEmpty())
        return;
    if (!TemExtensao(nome))
        nome += QStringLiteral(".pdf");
    FNomeDocumento = nome;
}

void TFisDFeReport::SetPathPDF(const QString& valor) {
    if (valor == FPathPDF)
        return;
    QString pasta = valor.trimmed();
    QString arquivo;
    const qsizetype barra = UltimoSeparador(pasta);
    const QString ultimo = pasta.mid(barra + 1);
    // A last part with an inner dot is taken as a file: "notas/a.pdf" splits, and a folder named
    // "v1.2" needs a closing separator to stay a folder.
    if (TemExtensao(ultimo)) {
        arquivo = ultimo;
        pasta = pasta.left(barra + 1);
    }
    if (!pasta.isEmpty())
        FPathPDF = ComBarraFinal(pasta);
    // The name has no separator left, so this call cannot overwrite the folder just stored.
    if (!arquivo.isEmpty())
        SetNomeDocumento(arquivo);
}

QString TFisDFeReport::PathPDF() {
    const QString guardado = FPathPDF.trimmed();
    QString pasta = guardado.isEmpty() ? PastaPrograma() + QStringLiteral("pdf/")
                                       : ComBarraFinal(MapeiaCaminho(guardado));
    // The closing separator is added after the hook, so an override of AplicarSubpastaPDF need not
    // supply one.
    if (FUsaSeparadorPathPDF)
        pasta = ComBarraFinal(AplicarSubpastaPDF(pasta));
    return pasta;
}

QString TFisDFeReport::AplicarSubpastaPDF(const QString& APath) {
    return APath;
}

QString TFisDFeReport::FormatarQuantidade(double dValor, bool AForcarDecimais) const {
    if (!AForcarDecimais && dValor == std::trunc(dValor))
        return QString::number(qint64(dValor));
    if (FCasasDecimais.Formato() == tdetMascara)
        return FormatarPorMascara(dValor, FCasasDecimais.MaskqCom());
    return FormatarPorMascara(dValor, MascaraPorCasas(FCasasDecimais.qCom()));
}

QString TFisDFeReport::FormatarQuantidadeDocumento(double dValor) const {
    const QString mascara = FCasasDecimais.Formato() == tdetMascara
                                ? FCasasDecimais.MaskqCom()
                                : MascaraPorCasas(FCasasDecimais.qCom());
    return FormatarPorMascara(dValor, MascaraAteQuatroCasas(mascara));
}

QString TFisDFeReport::FormatarValorUnitario(double dValor) const {
    if (FCasasDecimais.Formato() == tdetMascara)
        return FormatarPorMascara(dValor, FCasasDecimais.MaskvUnCom());
    return FormatarPorMascara(dValor, MascaraPorCasas(FCasasDecimais.vUnCom()));
}

QString TFisDFeReport::FormatarAliquota(double dValor) const {
    if (FCasasDecimais.Formato() == tdetMascara)
        return FormatarPorMascara(dValor, FCasasDecimais.MaskAliquota());
    return FormatarPorMascara(dValor, MascaraPorCasas(FCasasDecimais.Aliquota()));
}

} // namespace velk
