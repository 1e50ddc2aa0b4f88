/*
 * Formats typed values into elements of the writer's DOM document, and reads typed values back
 * from DOM nodes. AppendTypedField does the writing work: it formats by kind, checks size and
 * occurrence, and returns a detached element or null, while the CNPJ and CPF helpers pick a name
 * and limits and then call it. Problems with a field's value go through AddWriterAlert into one
 * list shared by the whole generation, and the field is still written. The readers are free
 * functions without state that accept a null node; a text that forms no date or time raises
 * EConvertError there, while an unreadable decimal counts as zero.
 */
#include "UFisXmlWriter.h"

#include "UFisGerador.h"

#include <libxml/dict.h>

namespace velk {

namespace {

// AppendTypedField searches its alert for this text to decide whether the value is added in
// brackets, so the alert for an empty field has to be built from this constant.
const QString kNenhumValor = QStringLiteral("Nenhum valor informado");
const QString kMenorMinimo = QStringLiteral("Tamanho menor que o mínimo permitido");
const QString kMaiorMaximo = QStringLiteral("Tamanho maior que o máximo permitido");
const QString kInvalido = QStringLiteral("Conteúdo inválido");

// Both flags are off, so neither the collapsing of double spaces nor the replacement of line
// breaks is asked for: inner text stays as it came.
QString Apara(const QString& texto) {
    return AjustaEspacosEQuebras(texto, false, false, {});
}

// The width is a minimum: 7 gives "07", and a number of more than two digits is not cut.
QString Dois(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}
QString Quatro(int n) {
    return QStringLiteral("%1").arg(n, 4, 10, QChar(u'0'));
}

// The ranges are spelled out to keep ASCII only, so accented letters and other alphabets drop out
// together with the punctuation: "12.AB/3-4" gives "12AB34".
QString LetrasEDigitos(const QString& texto) {
    QString r;
    for (QChar c : texto)
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            r += c;
    return r;
}

// Removes one outer pair of quotes and keeps blanks inside it. The size test matters for a text
// that is a single quote mark, which both starts and ends with a quote but is no pair.
QString SemAspas(QString texto) {
    texto = texto.trimmed();
    if (texto.size() >= 2 && texto.startsWith(u'"') && texto.endsWith(u'"'))
        texto = texto.mid(1, texto.size() - 2);
    return texto;
}

// Position of the first "=" outside double quotes.
int IgualForaDeAspas(const QString& texto) {
    // The flag flips at each quote, so in "a=b"=c the first equals sign is skipped and the result
    // is 5. After an unclosed quote no equals sign counts and the result is -1.
    bool aspas = false;
    for (int i = 0; i < texto.size(); ++i) {
        if (texto[i] == u'"')
            aspas = !aspas;
        else if (texto[i] == u'=' && !aspas)
            return i;
    }
    return -1;
}

// A part that is missing, shorter than two characters or not a number counts as 0. Its range is
// not checked here; that is left to the QTime built by HoraDasPosicoes.
int ParteHora(const QString& texto, int inicio) {
    bool ok = false;
    const QString parte = texto.mid(inicio, 2);
    int n = parte.toInt(&ok);
    return ok && parte.size() == 2 ? n : 0;
}

// The three offsets describe the layout: 0, 3, 6 for "10:30:15" and 0, 2, 4 for "103015".
// Separators are not looked at. "10:30" is accepted as 10:30:00, because the seconds part is
// missing, while an hour of 25 makes the QTime invalid and raises.
QTime HoraDasPosicoes(const QString& texto, int h, int m, int s) {
    QTime hora(ParteHora(texto, h), ParteHora(texto, m), ParteHora(texto, s));
    if (!hora.isValid())
        throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(texto));
    return hora;
}

// QAnyStringView::visit may hand over UTF-16, Latin-1 or UTF-8 text, so NomeAscii needs one
// overload for each character type. Going through unsigned char gives a byte its value from 0 to
// 255 whether or not char is signed.
unsigned CodigoDe(QChar c) {
    return c.unicode();
}
unsigned CodigoDe(QLatin1Char c) {
    return static_cast<unsigned char>(c.toLatin1());
}
template <class T> unsigned CodigoDe(T c) {
    return static_cast<unsigned char>(c);
}

// The field name as NUL-terminated ASCII in `destino` when it is short
// printable ASCII without blanks (every name the writers use), so that the
// element is made without a text; false otherwise.
bool NomeAscii(QAnyStringView nome, char (&destino)[64]) {
    // Counted in code units of the view's own encoding. The longest name accepted has 63, which
    // leaves one place in the buffer for the terminator.
    const qsizetype n = nome.size();
    if (n <= 0 || n >= qsizetype(sizeof destino))
        return false;
    bool ascii = true;
    nome.visit([&](auto v) {
        qsizetype i = 0;
        for (const auto c : v) {
            const unsigned codigo = CodigoDe(c);
            if (codigo <= 32 || codigo >= 0x80 || i >= n) {
                // A rejected name leaves the buffer partly filled and without a terminator, so the
                // caller may read it only when the result is true.
                ascii = false;
                return;
            }
            destino[i++] = static_cast<char>(codigo);
        }
        destino[i] = '\0';
    });
    return ascii;
}

} // namespace

TFisXmlWriter::TFisXmlWriter() : FDocument(std::make_unique<TFisXmlDocument>()) {
    FDocument->SetSaveOptions(TSaveOptions(soNoDecl) | soNoEmpty);
    // Element and attribute names come from the document's dictionary, as in
    // a parsed document: a name is stored once, not once per element. The
    // document frees the dictionary.
    xmlDocPtr doc = FDocument->Handle();
    // A dictionary already in place has to stay: names stored in it belong to it, and overwriting
    // the pointer would leave nobody to free it.
    if (!doc->dict)
        doc->dict = xmlDictCreate();
}

TFisXmlWriter::~TFisXmlWriter() = default;

// CriarOpcoes is pure virtual here, so Opcoes must not be called while the base constructor or
// destructor runs. The object is made once and not replaced, so the reference stays good for the
// life of the writer.
TFisXmlWriterOptions& TFisXmlWriter::Opcoes() {
    if (!FOpcoes)
        FOpcoes = CriarOpcoes();
    return *FOpcoes;
}

TFisXmlElemento TFisXmlWriter::CreateWriterElement(const QString& AName, const QString& ANamespace,
                                                   const QString& APrefix) {
    if (FPrefixoPadrao.isEmpty())
        return FDocument->NovoElemento(AName, ANamespace, APrefix);
    return FDocument->NovoElemento(FPrefixoPadrao + u':' + AName, ANamespace, APrefix);
}

void TFisXmlWriter::AddWriterAlert(const QString& ID, const QString& TAG, const QString& Descricao,
                                   const QString& Alerta) {
    // Most fields raise nothing: the line is only formatted for a real alert.
    if (Alerta.trimmed().isEmpty())
        return;
    // The markers are replaced one after another in the same text, so a marker that arrives inside
    // an inserted text is replaced too if its turn comes later. With the format "%ID%/%TAG% -
    // %MSG%", the ID "B02" and the tag "cUF" give "B02/cUF - " and then the message.
    QString linha = Opcoes().FormatoAlerta;
    linha.replace(QStringLiteral("%TAG%"), TAG);
    linha.replace(QStringLiteral("%ID%"), ID);
    linha.replace(QStringLiteral("%MSG%"), Alerta);
    linha.replace(QStringLiteral("%DESCRICAO%"), Descricao.trimmed());
    FListaDeAlertas.append(linha);
}

// The switch fills conteudo and vazio, the checks after it raise the alerts, and the last part
// decides whether there is an element. A negative ocorrencias does nothing at all. With 0 an empty
// field is left out; with 1 it gives an empty element, and an alert as well when the minimum is
// above 0.
TFisXmlElemento TFisXmlWriter::AppendTypedField(TFisTipoCampo Tipo, QAnyStringView ID,
                                                QAnyStringView TAG, int16_t min, int16_t max,
                                                int16_t ocorrencias, const QVariant& valor,
                                                QAnyStringView Descricao, bool ParseTextoXML,
                                                const QString& Atributo) {
    if (ocorrencias < 0)
        return nullptr;
    TFisXmlWriterOptions& opcoes = Opcoes();
    // The ID, the name and the description are only turned into texts for
    // an alert.
    const auto alertar = [&](const QString& alerta) {
        if (!alerta.trimmed().isEmpty())
            AddWriterAlert(Apara(ID.toString()), Apara(TAG.toString()), Descricao.toString(),
                           alerta);
    };
    // Builds a new element on each call, so it is called only where one is returned. A plain ASCII
    // name without default prefix goes straight to the document and does not pass through the
    // virtual CreateWriterElement; an override of that method is not reached for such fields.
    const auto elementoDoCampo = [&] {
        char nome[64];
        if (FPrefixoPadrao.isEmpty() && NomeAscii(TAG, nome))
            return FDocument->CreateElementUtf8(nome);
        return CreateWriterElement(Apara(TAG.toString()));
    };
    const QString atributo = Atributo.isEmpty() ? QString() : Apara(Atributo);
    // Working copies, because the decimal kinds raise both limits to make room for the separator.
    int minimo = min, maximo = max;
    QString conteudo;
    bool vazio = false;

    switch (Tipo) {
    case tcStr:
        conteudo = Apara(ValorParaTexto(valor));
        vazio = conteudo.isEmpty();
        break;
    case tcStrOrig:
        conteudo = ValorParaTexto(valor);
        vazio = conteudo.isEmpty();
        break;
    case tcNumStr:
        conteudo = Apara(ValorParaTexto(valor));
        // Emptiness has to be taken before the padding: with a minimum of 3 an empty text becomes
        // "000" and would no longer look empty.
        vazio = conteudo.isEmpty();
        conteudo = conteudo.rightJustified(minimo, u'0');
        break;
    case tcEsp:
        conteudo = Apara(ValorParaTexto(valor));
        vazio = conteudo.isEmpty();
        // The alert does not stop the field: the text goes on to the size checks, which may add a
        // second alert, and is still written.
        if (!IsNumericText(conteudo))
            alertar(kInvalido);
        break;
    case tcInt:
    case tcInt64: {
        qint64 n = 0;
        // A value that cannot be read as an integer is written as 0, without an alert of its own.
        conteudo =
            ValorParaInteiro(valor, Tipo == tcInt64, n) ? QString::number(n) : QStringLiteral("0");
        // Zero counts as empty only for an optional field; with ocorrencias 1 it is a real value
        // and is written. The comparison comes before the padding, which could turn "0" into
        // "000".
        vazio = conteudo == u"0" && ocorrencias == 0;
        conteudo = conteudo.rightJustified(minimo, u'0');
        break;
    }
    case tcDat:
    case tcDatCFe:
    case tcDatVcto:
    case tcDatHor: {
        const QDateTime m = ValorParaDataHora(valor);
        vazio = m.isNull() || DataNula(m.date());
        if (vazio)
            break;
        const QDate d = m.date();
        // For 5 March 2024 the four kinds give "2024-03-05", "20240305", "05/03/2024" and
        // "2024-03-05T00:00:00", the last one when the time is midnight or invalid. No zone offset
        // is written.
        const QString a = Quatro(d.year()), me = Dois(d.month()), di = Dois(d.day());
        if (Tipo == tcDat) {
            conteudo = a + u'-' + me + u'-' + di;
        } else if (Tipo == tcDatCFe) {
            conteudo = a + me + di;
        } else if (Tipo == tcDatVcto) {
            conteudo = di + u'/' + me + u'/' + a;
        } else {
            const QTime h = m.time().isValid() ? m.time() : QTime(0, 0);
            conteudo = a + u'-' + me + u'-' + di + u'T' + Dois(h.hour()) + u':' + Dois(h.minute()) +
                       u':' + Dois(h.second());
        }
        break;
    }
    case tcHor:
    case tcHorCFe: {
        const QDateTime m = ValorParaDataHora(valor);
        const QTime h = m.isNull() || !m.time().isValid() ? QTime(0, 0) : m.time();
        // Midnight cannot be told from a missing time: 00:00:00 counts as empty, whatever the
        // milliseconds are, and a required field then gives an empty element.
        vazio = h.hour() == 0 && h.minute() == 0 && h.second() == 0;
        if (vazio)
            break;
        conteudo = Tipo == tcHor
                       ? Dois(h.hour()) + u':' + Dois(h.minute()) + u':' + Dois(h.second())
                       : Dois(h.hour()) + Dois(h.minute()) + Dois(h.second());
        break;
    }
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
        const int casas = CasasDecimaisTipo(Tipo);
        // The caller's limits count digits only, so the separator gets one place in each: 4 and 15
        // become 5 and 16. With decimals suppressed the limits stay as given.
        if (!opcoes.SuprimirDecimais) {
            ++minimo;
            ++maximo;
        }
        const DecimalFormatado f = FormataDecimal(valor, casas, opcoes.DecimalChar);
        conteudo = f.texto;
        vazio = f.zero && ocorrencias == 0;
        if (f.excedeCasas)
            alertar(QStringLiteral("Numero máximo de casas decimais permitidas %1").arg(casas));
        // Only a whole number loses its decimals; a value with a fraction keeps the full text.
        if (opcoes.SuprimirDecimais && f.inteiro)
            conteudo = f.textoInteiro;
        conteudo = conteudo.rightJustified(minimo, u'0');
        break;
    }
    // Not marked as empty, so an optional field that is false is still written as "false".
    case tcBool:
        conteudo = valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case tcDe1:
    case tcDatHorCFe:
    case tcDatUSA:
    case tcBoolStr:
    case tcDatBol:
        break; // no format of their own here: the element is written empty
    }

    QString alerta;
    if (ocorrencias == 1 && vazio && minimo > 0)
        alerta = kNenhumValor;
    // Texts of fewer than two characters are exempt: with a minimum of 5, "A" raises nothing and
    // "AB" raises the alert.
    if (conteudo.size() < minimo && alerta.isEmpty() && conteudo.size() >= 2)
        alerta = kMenorMinimo;
    // An overlong text is reported, not cut, and takes the place of an earlier size alert.
    if (conteudo.size() > maximo)
        alerta = kMaiorMaximo;
    // Shows the value as it was passed in, before trimming, padding or decimal formatting.
    if (!alerta.isEmpty() && !alerta.contains(kNenhumValor) && !vazio)
        alerta += QStringLiteral(" [") + ValorParaTexto(valor) + u']';
    alertar(alerta);

    // Placed after the checks, so a validation run collects the same alerts as a real one. Callers
    // have to accept null both here and for a field that is left out.
    if (opcoes.SomenteValidar)
        return nullptr;
    // The empty element of a required field is returned before content and attribute are set, so
    // Atributo has no effect on it.
    if (vazio)
        return ocorrencias == 1 ? elementoDoCampo() : nullptr;

    auto elemento = elementoDoCampo();
    // The clean-up follows the size checks, so the text written can differ in length from the one
    // that was measured.
    elemento->SetContent(ParseTextoXML
                             ? TratarTextoXml(opcoes.RetirarEspacos, conteudo,
                                              opcoes.RetirarAcentos, opcoes.QuebraLinha, true)
                             : conteudo);
    if (!atributo.isEmpty()) {
        // Atributo holds a single pair: versao="4.00" has its equals sign at 6 and gives the name
        // versao and the value 4.00. Without an equals sign, or with nothing before it, no
        // attribute is set.
        const int igual = IgualForaDeAspas(atributo);
        if (igual > 0)
            elemento->SetAttribute(SemAspas(atributo.left(igual)),
                                   SemAspas(atributo.mid(igual + 1)));
    }
    return elemento;
}

// The length after removing punctuation picks the element: 1 to 11 characters make a CPF, anything
// else, the empty number included, a CNPJ. With PreencheZeros "191" becomes "00000000191", and the
// validity check sees that padded number.
TFisXmlElemento TFisXmlWriter::AppendCnpjCpfField(const QString& ID1, const QString& ID2,
                                                  const QString& CNPJCPF, int16_t ocorrencias,
                                                  bool PreencheZeros) {
    QString numero = LetrasEDigitos(Apara(CNPJCPF));
    TFisXmlElemento elemento;
    if (numero.size() > 0 && numero.size() <= 11) {
        if (PreencheZeros && numero.size() != 11)
            numero = numero.rightJustified(11, u'0');
        elemento = AppendTypedField(tcStr, ID2, QStringLiteral("CPF"), 0, 11, ocorrencias, numero,
                                    QString(), true, QString());
        if (!IsValidCpfText(numero))
            AddWriterAlert(ID2, QStringLiteral("CPF"), QStringLiteral("CPF"), kInvalido);
    } else {
        // A number longer than 14 is written as it came (and alerted below):
        // cutting it would put another company's CNPJ in the document.
        if (PreencheZeros && (ocorrencias != 0 || !numero.isEmpty()) && numero.size() < 14)
            numero = numero.rightJustified(14, u'0');
        // With PreencheZeros an empty number has become fourteen zeros by now, unless ocorrencias
        // is 0: then it stays empty and the element is left out.
        elemento = AppendTypedField(tcStr, ID1, QStringLiteral("CNPJ"), 0, 14, ocorrencias, numero,
                                    QString(), true, QString());
        if (!numero.isEmpty() && !IsValidCnpjText(numero))
            AddWriterAlert(ID1, QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), kInvalido);
    }
    // A second alert under both IDs for a length that fits neither number, such as 12 characters
    // without padding or 15 in any case.
    const int n = numero.size();
    if (n != 0 && n != 11 && n != 14)
        AddWriterAlert(ID1 + u'-' + ID2, QStringLiteral("CNPJ-CPF"), QStringLiteral("CNPJ/CPF"),
                       kInvalido);
    return elemento;
}

TFisXmlElemento TFisXmlWriter::AppendCnpjField(const QString& ID, const QString& CNPJ, int cPais,
                                               bool obrigatorio) {
    // 1058 is the country code of Brazil. For another country the minimum of 0 lets the empty
    // element pass without an alert, and obrigatorio plays no part.
    if (cPais != 1058)
        return AppendTypedField(tcStr, ID, QStringLiteral("CNPJ"), 0, 0, 1, QString());
    const QString numero = LetrasEDigitos(Apara(CNPJ)).toUpper();
    auto elemento = AppendTypedField(tcStr, ID, QStringLiteral("CNPJ"), 14, 14, obrigatorio ? 1 : 0,
                                     numero, QStringLiteral("CNPJ(MF)"), true, QString());
    if (!IsValidCnpjText(numero))
        AddWriterAlert(ID, QStringLiteral("CNPJ"), QStringLiteral("CNPJ(MF)"), kInvalido);
    return elemento;
}

QString TratarTextoXml(bool espacos, const QString& texto, bool acentos, const QString& quebra,
                       bool quebraLinha) {
    // Accents are reduced first, so the text in quebra is inserted afterwards and is not reduced
    // itself.
    return AjustaEspacosEQuebras(acentos ? ReduzAsciiImprimivel(texto) : texto, espacos,
                                 quebraLinha, quebra);
}

QString NormalizarBooleano(const QString& texto) {
    return texto.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("True")
               : QStringLiteral("False");
}

QString ObterConteudoAtributo(const TFisXmlAttribute* atributo) {
    return atributo ? Apara(atributo->Content()) : QString();
}

QString LerCNPJCPF(const TFisXmlNode* no) {
    if (!no)
        return {};
    const TFisXmlNode* cnpj = no->Childrens().FindAnyNs(QStringLiteral("CNPJ"));
    QString texto = cnpj ? Apara(cnpj->Content()) : QString();
    // The test is on the text, not on the element: a CNPJ that is present but blank also falls
    // through to the CPF.
    if (texto.isEmpty()) {
        const TFisXmlNode* cpf = no->Childrens().FindAnyNs(QStringLiteral("CPF"));
        texto = cpf ? Apara(cpf->Content()) : QString();
    }
    return texto;
}

Currency LerConteudoMoeda(const TFisXmlNode* no, TFisTipoCampo tipo) {
    const QString texto = no ? Apara(no->Content()) : QString();
    const int implicitas = no && no->FloatIsIntString() ? CasasDecimaisTipo(tipo) : 0;
    Currency valor;
    // After a failed reading valor is not relied on; a fresh zero is returned.
    return LeMoedaTolerante(texto, valor, implicitas) ? valor : Currency();
}

QVariant LerConteudoTipado(const TFisXmlNode* no, TFisTipoCampo tipo) {
    const QString texto = no ? Apara(no->Content()) : QString();
    switch (tipo) {
    case tcStr:
    case tcEsp:
    case tcStrOrig:
    case tcNumStr:
        // tcStrOrig comes back trimmed as well, although AppendTypedField takes its text
        // untrimmed.
        return texto;
    case tcInt:
        return static_cast<int>(LeInteiroDigitos(texto, false));
    case tcInt64:
        return static_cast<qlonglong>(LeInteiroDigitos(texto, true));
    case tcDat:
    case tcDatHor:
    case tcDatCFe:
    case tcDatHorCFe:
        // The kind decides the order of the parts: 05/03/2024 is 5 March for tcDatVcto and 3 May
        // for tcDatUSA.
        return LeDataHoraTexto(texto, TOrdemData::AnoMesDia);
    case tcDatVcto:
        return LeDataHoraTexto(texto, TOrdemData::DiaMesAno);
    case tcDatUSA:
        return LeDataHoraTexto(texto, TOrdemData::MesDiaAno);
    case tcDatBol: {
        if (texto.isEmpty())
            return QDateTime();
        bool okd = false, okm = false, oka = false;
        // Day, month and year sit at fixed places without separators: "05032024" is 5 March 2024.
        // A shorter text such as "0503" has no year and raises; characters after the eighth are
        // ignored.
        const int dia = texto.mid(0, 2).toInt(&okd);
        const int mes = texto.mid(2, 2).toInt(&okm);
        const int ano = texto.mid(4, 4).toInt(&oka);
        const QDate data(ano, mes, dia);
        if (!okd || !okm || !oka || !data.isValid())
            throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(texto));
        return QDateTime(data, QTime(0, 0));
    }
    case tcHor:
        // An empty time reads as midnight, which AppendTypedField in turn treats as empty.
        return texto.isEmpty() ? QTime(0, 0) : HoraDasPosicoes(texto, 0, 3, 6);
    case tcHorCFe:
        return texto.isEmpty() ? QTime(0, 0) : HoraDasPosicoes(texto, 0, 2, 4);
    case tcDe1:
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
        double v = 0;
        // A node flagged FloatIsIntString carries no separator in its text, so the kind supplies
        // the number of decimal places.
        const bool lido = no && no->FloatIsIntString()
                              ? LeDecimalImplicito(texto, CasasDecimaisTipo(tipo), v)
                              : LeDecimalTolerante(texto, v);
        return lido ? v : 0.0;
    }
    case tcBool:
    case tcBoolStr:
        return !texto.isEmpty() && NormalizarBooleano(texto) == u"True";
    }
    throw std::runtime_error(QStringLiteral("Node <%1> com conteúdo inválido. %2")
                                 .arg(no ? no->Name() : QString(), texto)
                                 .toStdString());
}

} // namespace velk
