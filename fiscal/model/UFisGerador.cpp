/*
 * Builds a document as XML text, group by group and field by field, and fills a parallel TXT
 * version when a layout for it is loaded. A group sets the current level ID, extends the tag path
 * shown in alerts and moves the indentation; the fields that follow rely on that state, so groups
 * must be opened and closed in document order. Field values are formatted by type and checked
 * against their limits, and problems are collected as alerts rather than thrown. Saving comes last
 * and is the step here that raises an exception on failure.
 */
#include "UFisGerador.h"

#include "UFisChaveAcesso.h"

#include "UArquivoAtomico.h"
#include "UCaminhos.h"
#include "UCp1252.h"

#include <QFile>
#include <stdexcept>

namespace velk {

namespace {

// wCampo compares against this text to decide whether the original value is appended, so it has to
// differ from the other messages.
const QString kNenhumValor = QStringLiteral("Nenhum valor informado");
const QString kMenorMinimo = QStringLiteral("Tamanho menor que o mínimo permitido");
const QString kMaiorMaximo = QStringLiteral("Tamanho maior que o máximo permitido");
const QString kInvalido = QStringLiteral("Conteúdo inválido");

// Trim as the fiscal units do it: every blank and control character at both ends.
QString Apara(const QString& texto) {
    // With both flags off and no break text, only the trimming of the shared helper is wanted.
    return AjustaEspacosEQuebras(texto, false, false, {});
}

// Keeps ASCII digits only, so "12.345-6" gives "123456" and digits of other scripts are dropped.
QString SoDigitos(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if (c >= u'0' && c <= u'9')
            r += c;
    return r;
}

// Matches by prefix, so an entry "det" also covers "detPag".
bool ComecaComUmDe(const QString& texto, const QString& lista) {
    // Empty parts are skipped because every text starts with an empty string, and a stray "|"
    // would then match everything.
    const QStringList nomes = lista.split(u'|', Qt::SkipEmptyParts);
    for (const QString& nome : nomes)
        if (texto.startsWith(nome))
            return true;
    return false;
}

// Pads but never cuts: 7 gives "07", while 123 stays "123".
QString Dois(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}
QString Quatro(int n) {
    return QStringLiteral("%1").arg(n, 4, 10, QChar(u'0'));
}

} // namespace

// Prepares text for element content: character reduction first, then escaping, then spaces and
// line breaks.
QString FilterXmlText(bool espacos, const QString& texto, bool acentos, bool quebraLinha,
                      const QString& quebra) {
    QString r = acentos ? ReduzAsciiImprimivel(texto) : texto;
    // The round trip through Windows-1252 limits the text to what that code page can carry, even
    // when accents are kept.
    r = DeCp1252(ParaCp1252(r));
    QString escapado;
    escapado.reserve(r.size());
    // One pass over the source characters, so the "&" of an inserted entity is not escaped again:
    // "a<b & c" becomes "a&lt;b &amp; c". Text that arrives already escaped is escaped a second
    // time.
    for (QChar c : r) {
        switch (c.unicode()) {
        case u'&':
            escapado += QStringLiteral("&amp;");
            break;
        case u'<':
            escapado += QStringLiteral("&lt;");
            break;
        case u'>':
            escapado += QStringLiteral("&gt;");
            break;
        case u'"':
            escapado += QStringLiteral("&quot;");
            break;
        case u'\'':
            escapado += QStringLiteral("&#39;");
            break;
        default:
            escapado += c;
        }
    }
    // Runs after the escaping, so whatever it inserts for a line break reaches the document
    // unescaped.
    return AjustaEspacosEQuebras(escapado, espacos, quebraLinha, quebra);
}

// Empty text is not numeric, and neither is a sign, a point or a blank.
bool IsNumericText(const QString& texto) {
    return !texto.isEmpty() && SoDigitos(texto).size() == texto.size();
}

// The writers check the text exactly as it will stand in the document: no
// punctuation, letters already upper case; the check digits are the fiscal
// validators' own.
bool IsValidCpfText(const QString& texto) {
    return texto.size() == 11 && IsNumericText(texto) && ValidarCPF(texto);
}

// Takes digits and capital letters; a lower-case letter or punctuation fails before the check
// digits are computed.
bool IsValidCnpjText(const QString& texto) {
    if (texto.size() != 14)
        return false;
    for (const QChar c : texto)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    return ValidarCNPJ(texto);
}

// Positions count from 1 and 0 means not found: "c" in "abcabc" from offset 4 gives 6. An offset
// below 1 is read as 1.
int PosFrom(const QString& SubStr, const QString& S, int Offset) {
    // indexOf would report a hit for an empty search text, so that case is answered first.
    if (SubStr.isEmpty())
        return 0;
    const int i = S.indexOf(SubStr, std::max(Offset, 1) - 1);
    return i < 0 ? 0 : i + 1;
}

// Both factors are held at zero or above because wGrupo can take the level below zero. Level 2
// with size 3 gives 6 spaces.
QString TGerador::Espacos() const {
    return QString(std::max(Opcoes.FNivelIdentacao, 0) * std::max(Opcoes.TamanhoIdentacao, 0),
                   u' ');
}

// Fills the placeholders of the alert format and stores the line only if the message is not blank,
// so callers may pass an empty message freely.
void TGerador::wAlerta(const QString& ID, const QString& TAG, const QString& Descricao,
                       const QString& Alerta) {
    QString linha = Opcoes.FormatoAlerta;
    linha.replace(QStringLiteral("%TAGNIVEL%"), FTagNivel);
    linha.replace(QStringLiteral("%TAG%"), TAG);
    linha.replace(QStringLiteral("%ID%"), ID);
    linha.replace(QStringLiteral("%MSG%"), Alerta);
    linha.replace(QStringLiteral("%DESCRICAO%"), Descricao.trimmed());
    if (!Alerta.trimmed().isEmpty())
        ListaDeAlertas.append(linha);
}

void TGerador::wTexto(const QString& Texto) {
    ArquivoFormatoXML += Texto;
}

// Writes an opening tag, or a closing one when TAG starts with "/". TAG may carry an attribute
// after the name, and the prefix goes after the slash.
void TGerador::wGrupo(const QString& TAG, const QString& ID, bool Identar) {
    const bool fecha = TAG.startsWith(u'/');
    const QString tagTexto = fecha ? u'/' + Prefixo + TAG.mid(1) : Prefixo + TAG;
    // Must come before the attribute is handled, since gtCampo fills the TXT lines that this call
    // adds.
    gtNivel(ID);

    const int igual = tagTexto.indexOf(u'=');
    // Copies the first attribute to the TXT output. In infNFe versao="4.00" the space is at 6 and
    // the equals sign at 13, which yields the field versao with the content 4.00.
    if (igual >= 0 && (tagTexto.mid(igual, 2) == u"=\"" || tagTexto.mid(igual, 3) == u"= \"")) {
        const int espaco = tagTexto.indexOf(u' ');
        const int aspas1 = tagTexto.indexOf(u'"');
        const int aspas2 = tagTexto.indexOf(u'"', aspas1 + 1);
        if (espaco >= 0 && espaco < igual && aspas2 > aspas1)
            gtCampo(tagTexto.mid(espaco + 1, igual - espaco - 1),
                    tagTexto.mid(aspas1 + 1, aspas2 - aspas1 - 1));
    }

    if (!ComecaComUmDe(tagTexto, FIgnorarTagNivel)) {
        if (!fecha) {
            FTagNivel += u'<' + tagTexto + u'>';
        } else {
            const QString nome = tagTexto.mid(1);
            // An item group is opened with an attribute, as in <det nItem="1">, so a search for
            // "<det>" would miss it. The path is cut from the first "<det" instead, which also
            // drops whatever was still open below it.
            if (nome.startsWith(QStringLiteral("det"))) {
                const int det = FTagNivel.indexOf(QStringLiteral("<det"));
                FTagNivel = det < 0 ? QString() : FTagNivel.left(det);
            } else {
                const QString entrada = u'<' + nome + u'>';
                const int i = FTagNivel.indexOf(entrada);
                if (i >= 0)
                    FTagNivel.remove(i, entrada.size());
            }
        }
    }

    // A closing tag steps back before it is written, so that it lines up with its opening tag; the
    // matching increment comes after the opening tag is written.
    if (Identar && fecha)
        --Opcoes.FNivelIdentacao;
    // A listed opening tag is written one step further out; with Identar set, the increment below
    // then brings the level back to where it was.
    if (ComecaComUmDe(tagTexto, FIgnorarTagIdentacao))
        --Opcoes.FNivelIdentacao;

    QString linha = u'<' + tagTexto + u'>';
    if (Opcoes.IdentarXML)
        linha = Espacos() + linha + QStringLiteral("\r\n");
    ArquivoFormatoXML += linha;

    if (Identar && !fecha)
        ++Opcoes.FNivelIdentacao;
}

// Turns the value into text by type, checks it, then writes the element. ocorrencias steers the
// result: negative skips the field, 0 leaves it out when empty, 1 writes it even when empty. The
// limits min and max count characters.
void TGerador::wCampo(TFisTipoCampo Tipo, const QString& ID, const QString& TAG, int16_t min,
                      int16_t max, int16_t ocorrencias, const QVariant& valor,
                      const QString& Descricao, bool ParseTextoXML, const QString& Atributo) {
    if (ocorrencias < 0)
        return;
    const QString id = Apara(ID);
    const QString tag = Prefixo + Apara(TAG);
    const QString atributo = Apara(Atributo);
    int minimo = min, maximo = max;
    QString texto;
    bool vazio = false;

    switch (Tipo) {
    case tcStr:
        texto = Apara(ValorParaTexto(valor));
        vazio = texto.isEmpty();
        break;
    case tcStrOrig:
        texto = ValorParaTexto(valor);
        vazio = texto.isEmpty();
        break;
    case tcNumStr:
        texto = Apara(ValorParaTexto(valor));
        // Emptiness is noted before the padding; afterwards an empty value with a minimum of 3
        // would already read "000".
        vazio = texto.isEmpty();
        texto = texto.rightJustified(minimo, u'0');
        break;
    case tcInt:
    case tcInt64: {
        qint64 n = 0;
        texto =
            ValorParaInteiro(valor, Tipo == tcInt64, n) ? QString::number(n) : QStringLiteral("0");
        // Zero counts as empty only for an optional field; a mandatory zero is written. With a
        // minimum of 3, the value 7 becomes "007".
        vazio = texto == u"0" && ocorrencias == 0;
        texto = texto.rightJustified(minimo, u'0');
        break;
    }
    case tcDat:
    case tcDatCFe:
    case tcDatHor:
    case tcDatHorCFe:
    case tcDatVcto:
    case tcDatUSA:
    case tcDatBol: {
        const QDateTime m = ValorParaDataHora(valor);
        vazio = m.isNull() || DataNula(m.date());
        if (vazio)
            break;
        const QDate d = m.date();
        // A date without a valid time is taken as midnight.
        const QTime h = m.time().isValid() ? m.time() : QTime(0, 0);
        const QString a = Quatro(d.year()), me = Dois(d.month()), di = Dois(d.day());
        const QString hora = Dois(h.hour()) + u':' + Dois(h.minute()) + u':' + Dois(h.second());
        switch (Tipo) {
        case tcDat:
            texto = a + u'-' + me + u'-' + di;
            break;
        case tcDatCFe:
            texto = a + me + di;
            break;
        case tcDatHor:
            texto = a + u'-' + me + u'-' + di + u'T' + hora;
            break;
        case tcDatHorCFe:
            texto = a + me + di + Dois(h.hour()) + Dois(h.minute()) + Dois(h.second());
            break;
        case tcDatVcto:
            texto = di + u'/' + me + u'/' + a;
            break;
        case tcDatUSA:
            texto = me + u'/' + di + u'/' + a;
            break;
        default: // tcDatBol
            texto = di + me + a;
            break;
        }
        break;
    }
    case tcHor:
    case tcHorCFe: {
        const QDateTime m = ValorParaDataHora(valor);
        const QTime h = m.isNull() || !m.time().isValid() ? QTime(0, 0) : m.time();
        // Midnight counts as no value here, so an optional field with 00:00:00 is left out.
        vazio = h.hour() == 0 && h.minute() == 0 && h.second() == 0;
        if (vazio)
            break;
        texto = Tipo == tcHor ? Dois(h.hour()) + u':' + Dois(h.minute()) + u':' + Dois(h.second())
                              : Dois(h.hour()) + Dois(h.minute()) + Dois(h.second());
        break;
    }
    case tcEsp:
        texto = Apara(ValorParaTexto(valor));
        vazio = texto.isEmpty();
        if (!IsNumericText(texto))
            wAlerta(id, tag, Descricao, kInvalido);
        break;
    case tcBool:
    case tcBoolStr:
        // vazio stays false, so a boolean is written even when optional, and a missing value comes
        // out as "false".
        texto = valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case tcDe1:
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
        const int casas = CasasDecimaisTipo(Tipo);
        // The limits count digits, so the separator gets one extra place: a maximum of 15 allows
        // 16 characters.
        if (!Opcoes.SuprimirDecimais) {
            ++minimo;
            ++maximo;
        }
        const DecimalFormatado f = FormataDecimal(valor, casas, Opcoes.DecimalChar);
        texto = f.texto;
        vazio = f.zero && ocorrencias == 0;
        if (f.excedeCasas)
            wAlerta(id, tag, Descricao,
                    QStringLiteral("Numero máximo de casas decimais permitidas %1").arg(casas));
        // A whole number loses its decimals in this mode; one with a fraction keeps them.
        if (Opcoes.SuprimirDecimais && f.inteiro)
            texto = f.textoInteiro;
        texto = texto.rightJustified(minimo, u'0');
        break;
    }
    }

    QString alerta;
    // A mandatory field with a minimum of 0 may be empty without an alert, which the CNPJ and CPF
    // writers use.
    if (ocorrencias == 1 && vazio && minimo > 0)
        alerta = kNenhumValor;
    else if (!texto.isEmpty() && texto.size() < minimo)
        alerta = kMenorMinimo;
    // Measured before escaping, so "A&B" counts as 3. Text that is too long is reported but still
    // written in full.
    if (texto.size() > maximo)
        alerta = kMaiorMaximo;
    // The unformatted value is added in brackets, since padding or formatting may have changed
    // what the user typed.
    if (!alerta.isEmpty() && alerta != kNenhumValor && !vazio)
        alerta += QStringLiteral(" [") + ValorParaTexto(valor) + u']';
    wAlerta(id, tag, Descricao, alerta);

    // In validation mode the alerts are the whole result; no field reaches either output.
    if (Opcoes.SomenteValidar)
        return;
    // Called before an empty optional field is dropped from the XML, so that its TXT placeholder
    // is cleared too.
    gtCampo(tag, vazio ? QString() : texto);

    const QString attr = atributo.isEmpty() ? QString() : u' ' + atributo;
    QString elemento;
    if (ocorrencias == 1 && vazio) {
        elemento = Opcoes.TagVaziaNoFormatoResumido
                       ? u'<' + tag + attr + QStringLiteral("/>")
                       : u'<' + tag + attr + QStringLiteral("></") + tag + u'>';
    } else if (ocorrencias == 1 || !vazio) {
        // Without ParseTextoXML the text goes in as it is, so the caller must pass content that is
        // already valid XML.
        const QString conteudo =
            ParseTextoXML ? FilterXmlText(Opcoes.RetirarEspacos, texto, Opcoes.RetirarAcentos, true,
                                          Opcoes.QuebraLinha)
                          : texto;
        elemento = u'<' + tag + attr + u'>' + conteudo + QStringLiteral("</") + tag + u'>';
    } else {
        return;
    }
    if (Opcoes.IdentarXML)
        elemento = Espacos() + elemento + QStringLiteral("\r\n");
    ArquivoFormatoXML += elemento;
}

// Chooses the element by digit count: 1 to 11 digits go out as CPF, anything longer, or nothing at
// all, as CNPJ. With PreencheZeros, 10 digits get one leading zero and become a CPF.
void TGerador::wCampoCNPJCPF(const QString& ID1, const QString& ID2, const QString& CNPJCPF,
                             bool obrigatorio, bool PreencheZeros) {
    QString numero = SoDigitos(Apara(CNPJCPF));
    const int16_t ocorrencias = obrigatorio ? 1 : 0;
    if (numero.size() >= 1 && numero.size() <= 11) {
        if (PreencheZeros && numero.size() != 11)
            numero = numero.rightJustified(11, u'0');
        // The minimum is 0 so that wCampo does not report a short number; the validity and length
        // checks that follow do it.
        wCampo(tcStr, ID2, QStringLiteral("CPF"), 0, 11, ocorrencias, numero);
        if (!IsValidCpfText(numero))
            wAlerta(ID2, QStringLiteral("CPF"), QStringLiteral("CPF"), kInvalido);
    } else {
        // An optional empty number is not padded, because fourteen zeros would count as a value
        // and be written.
        if (PreencheZeros && numero.size() != 14 && (obrigatorio || !numero.isEmpty()))
            numero = numero.rightJustified(14, u'0');
        wCampo(tcStr, ID1, QStringLiteral("CNPJ"), 0, 14, ocorrencias, numero);
        if (!numero.isEmpty() && !IsValidCnpjText(numero))
            wAlerta(ID1, QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), kInvalido);
    }
    const int n = numero.size();
    if (n != 0 && n != 11 && n != 14)
        wAlerta(ID1 + u'-' + ID2, QStringLiteral("CNPJ-CPF"), QStringLiteral("CNPJ/CPF"),
                kInvalido);
}

void TGerador::wCampoCNPJ(const QString& ID, const QString& CNPJ, int cPais, bool obrigatorio) {
    // For any cPais other than 1058 an empty CNPJ element is written without an alert; obrigatorio
    // and the number passed in play no part.
    if (cPais != 1058) {
        wCampo(tcStr, ID, QStringLiteral("CNPJ"), 0, 0, 1, QString());
        return;
    }
    const QString numero = SoDigitos(Apara(CNPJ));
    wCampo(tcEsp, ID, QStringLiteral("CNPJ"), 14, 14, obrigatorio ? 1 : 0, numero,
           QStringLiteral("CNPJ(MF)"));
    if (!IsValidCnpjText(numero))
        wAlerta(ID, QStringLiteral("CNPJ"), QStringLiteral("CNPJ(MF)"), kInvalido);
}

void TGerador::wCampoCPF(const QString& ID, const QString& CPF, int cPais, bool obrigatorio) {
    if (cPais != 1058) {
        wCampo(tcStr, ID, QStringLiteral("CPF"), 0, 0, 1, QString());
        return;
    }
    const QString numero = SoDigitos(Apara(CPF));
    wCampo(tcEsp, ID, QStringLiteral("CPF"), 11, 11, obrigatorio ? 1 : 0, numero,
           QStringLiteral("CPF"));
    if (!IsValidCpfText(numero))
        wAlerta(ID, QStringLiteral("CPF"), QStringLiteral("CPF"), kInvalido);
}

// Makes ID the current level and adds a fresh copy of its layout lines to the TXT output. The
// level changes even when no layout is loaded.
void TGerador::gtNivel(const QString& ID) {
    FIDNivel = ID.toUpper();
    if (LayoutArquivoTXT.isEmpty() || ID.isEmpty())
        return;
    const QString marca = u'<' + FIDNivel + u'>';
    for (const QString& linha : std::as_const(LayoutArquivoTXT))
        if (linha.toUpper().contains(marca))
            ArquivoFormatoTXT += linha + u'\r';
}

// Replaces the marker "|TAG¨" with "|" and the content on lines of the current level. When a group
// repeats, earlier copies have lost the markers already filled, so new content lands in the latest
// copy.
void TGerador::gtCampo(const QString& Tag, const QString& ConteudoProcessado) {
    if (LayoutArquivoTXT.isEmpty() || ArquivoFormatoTXT.isEmpty())
        return;
    const QString marcaNivel = u'<' + FIDNivel + u'>';
    const QString campo = u'|' + Apara(Tag).toUpper() + u'¨';
    QStringList linhas = ArquivoFormatoTXT.split(u'\r');
    for (QString& linha : linhas) {
        if (!linha.contains(marcaNivel))
            continue;
        const int i = linha.indexOf(campo, 0, Qt::CaseInsensitive);
        if (i >= 0)
            linha.replace(i, campo.size(), u'|' + ConteudoProcessado);
    }
    ArquivoFormatoTXT = linhas.join(u'\r');
}

// Adds a final line break to the file but not to the text in memory. XML is saved as UTF-8, the
// other format as Windows-1252. A failed write throws with the writer's message, so the method
// never returns false.
bool TGerador::SalvarArquivo(const QString& CaminhoArquivo, TpcnFormatoGravacao FormatoGravacao) {
    const QString texto =
        (FormatoGravacao == fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT) + QStringLiteral("\r\n");
    const QByteArray bytes = FormatoGravacao == fgXML ? texto.toUtf8() : ParaCp1252(texto);
    QString erro;
    if (!GravaArquivoAtomico(MapeiaCaminho(CaminhoArquivo), bytes, &erro))
        throw std::runtime_error(erro.toStdString());
    return true;
}

} // namespace velk
