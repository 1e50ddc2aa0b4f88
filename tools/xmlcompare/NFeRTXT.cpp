/*
 * Fills a TNFe from a file in the NF-e TXT format. CarregarArquivo decodes the file and keeps its
 * lines; LerTxt checks header and version, loads the matching layout text, marks both sets of
 * lines and passes each record to LerRegistro. That makes it the current record (FID, FRegistro),
 * which the section readers test and LerCampo converts value by value. Records act in file order,
 * and many complete the item or entry opened before them. LerTxt rewrites the loaded lines, so
 * reading again needs a new CarregarArquivo.
 */
#include "NFeRTXT.h"

#include "NFeLayoutTXT.h"
#include "UCp1252.h"
#include "UFisCampo.h"
#include "UFisException.h"
#include "UFisLimiteDocumento.h"
#include "UFisNFe.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

namespace brindor {

using namespace velk;

namespace {

const QChar Secao(0x00A7); // marks the start of a prepared line
const QChar Trema(0x00A8); // closes a tag name in a layout line

// The file's text: by its byte-order mark, else the one "ANSI" code page.
QString Decodifica(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // FF FE stands for little-endian UTF-16 and FE FF for big-endian; the two bytes of the mark
    // are left out of what is decoded.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    return DeCp1252(bytes);
}

// Lines ending at CR, LF or CR LF; a break at the very end opens no line.
QStringList Linhas(const QString& texto) {
    // CR LF comes first among the alternatives: with CR first, each Windows line end would count
    // as two breaks and put an empty line after every record, which would also upset the line
    // numbers in error messages.
    static const QRegularExpression quebra(QStringLiteral("\r\n|\r|\n"));
    QStringList linhas = texto.split(quebra);
    // A text ending in a break splits into one empty part too many. Only that one is removed;
    // empty lines further up stay, so list index and file line keep in step. An empty file gives
    // an empty list, which LerTxt answers with false.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas;
}

// Cuts the space character only, so a tab at the start stays and makes a decimal value invalid.
QString SemBrancosIniciais(const QString& texto) {
    int i = 0;
    while (i < texto.size() && texto[i] == u' ')
        ++i;
    return texto.mid(i);
}

// XML text as a file may carry it: a CDATA section, or the five entities
// (an escaped escape resolves to its character) and hexadecimal references
// spelling CP1252 bytes.
QString DecodificaTexto(QString v) {
    // With a CDATA section only its two delimiters are cut out, and the method returns before the
    // entities are touched, since inside CDATA an ampersand is plain text.
    const int cdata = v.indexOf(QStringLiteral("<![CDATA["));
    if (cdata >= 0) {
        v.remove(cdata, 9);
        const int fim = v.indexOf(QStringLiteral("]]>"));
        if (fim >= 0)
            v.remove(fim, 3);
        return v;
    }
    if (!v.contains(u'&'))
        return v; // nothing to decode: most values, read without the regular expression
    // Repeats until none is left, so text escaped several times comes down to one level:
    // &amp;amp;lt; becomes &amp;lt;, then &lt;, and the next step makes it a less-than sign. Each
    // replacement shortens the text, so the loop ends. It must run before the other entities for
    // the same reason.
    while (v.contains(QStringLiteral("&amp;")))
        v.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    v.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    v.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    v.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    v.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    static const QRegularExpression hexa(QStringLiteral("&#x([^;]*);"));
    static const QRegularExpression soHexa(QStringLiteral("^[0-9A-Fa-f]+$"));
    QString r;
    qsizetype de = 0;
    auto it = hexa.globalMatch(v);
    while (it.hasNext()) {
        const auto m = it.next();
        r += v.mid(de, m.capturedStart() - de);
        const QString digitos = m.captured(1);
        // The digits are bytes of CP1252, not a Unicode number: &#xE7; gives the c with cedilla.
        // An odd count gets a zero in front, so &#xA; is byte 0A. If the content is not
        // hexadecimal, it is kept without its delimiters.
        if (soHexa.match(digitos).hasMatch()) {
            const QString par = digitos.size() % 2 ? u'0' + digitos : digitos;
            r += DeCp1252(QByteArray::fromHex(par.toLatin1()));
        } else {
            r += digitos;
        }
        de = m.capturedEnd();
    }
    return r + v.mid(de);
}

// A part of a date or time: its characters must form a number.
int Parte(const QString& v, int inicio, int tamanho, bool& ok) {
    bool lido = false;
    // inicio counts from 1, while mid counts from 0.
    const int n = v.mid(inicio - 1, tamanho).toInt(&lido);
    // ok can only go from true to false here, so a caller may read several parts and test it once
    // at the end.
    ok = ok && lido;
    return n;
}

} // namespace

// AOwner must not be null: Versao and the section readers work directly on it, and what they read
// is written there as they go.
TNFeRTXT::TNFeRTXT(TNFe* AOwner) : FNFe(AOwner) {}

TNFeRTXT::~TNFeRTXT() = default;

// Returns false only when the path is not an existing file; one that exists but cannot be opened
// throws. The lines replace those of an earlier file, and FNFe is not touched before LerTxt.
bool TNFeRTXT::CarregarArquivo(const QString& CaminhoArquivo) {
    if (!QFileInfo(CaminhoArquivo).isFile())
        return false;
    // Comes before the file is opened, because readAll below brings the whole content into memory
    // at once.
    ConfereTamanhoArquivoDocumento(CaminhoArquivo);
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFisException(QStringLiteral("Não foi possível abrir o arquivo ") + CaminhoArquivo);
    FConteudoArquivo = Linhas(Decodifica(f.readAll()));
    return true;
}

// Meaningful for a file only once LerTxt has set it from record A.
double TNFeRTXT::Versao() const {
    return FNFe->infNFe.Versao;
}

bool TNFeRTXT::LerTxt() {
    if (FConteudoArquivo.isEmpty())
        return false;
    const QString& cabecalho = FConteudoArquivo[0];
    // Passes both spellings at the start of the line, or NOTAFISCAL followed by a bar anywhere in
    // it; the comparison is case-sensitive. Here and at the version test, false says that the file
    // is not of a known kind, while faults in its content are thrown.
    if (!cabecalho.startsWith(QStringLiteral("NOTAFISCAL")) &&
        !cabecalho.startsWith(QStringLiteral("NOTA FISCAL")) &&
        !cabecalho.contains(QStringLiteral("NOTAFISCAL|")))
        return false;
    // A file with the header alone is no layout error of ours: the list's
    // index error reaches the caller, as for any other unreadable file.
    if (FConteudoArquivo.size() < 2)
        throw EFisException(QStringLiteral("Índice da lista fora dos limites (1)"));
    const QString linhaA = FConteudoArquivo[1];
    // Record A looks like A|4.00|id: the version is the four characters from index 2, the ID
    // everything from index 7. The test below puts bars around the version so that only a whole
    // entry of the list matches; a line too short to hold one yields two bars in a row, which the
    // list does not contain.
    const QString versao = linhaA.mid(2, 4);
    if (!QStringLiteral("|1.10|2.00|3.10|4.00|").contains(u'|' + versao + u'|'))
        return false;

    // Each H record opens an item: too many are refused before anything is read.
    qint64 itens = 0;
    // The lines are still as in the file, without the mark in front, so the id begins at index 0.
    // A small h counts too, because LerRegistro upper-cases ids, while an id that merely begins
    // with H does not.
    for (int i = 1; i < FConteudoArquivo.size(); ++i) {
        const QString& linha = FConteudoArquivo[i];
        if ((linha.size() == 1 || (linha.size() > 1 && linha[1] == u'|')) &&
            linha[0].toUpper() == u'H')
            ++itens;
    }
    ConfereQuantidadeItens(itens);

    FLayoutArquivoTXT = MontaLayoutTXT(versao).split(u'\n', Qt::SkipEmptyParts);
    FNFe->infNFe.ID = linhaA.mid(7);
    // Each line gets the section mark in front and one more bar behind: I50|123 is now §I50|123|.
    // The extra bar closes the last value, so RetornarConteudoTag can cut every value the same
    // way. As the change is made in place, a second LerTxt on the same lines fails the header or
    // version test and returns false.
    for (QString& linha : FConteudoArquivo)
        linha = Secao + linha + u'|';
    // Layout lines get the mark in front but no closing bar, as their names already end in U+00A8.
    // Anything up to a > is dropped as a label.
    for (QString& linha : FLayoutArquivoTXT) {
        const int rotulo = linha.indexOf(u'>');
        linha = Secao + (rotulo >= 0 ? linha.mid(rotulo + 1) : linha).trimmed();
    }
    // "§" opens every prepared line only, so the line holding "§" + id + "|"
    // is the first one that starts with it: looked up once per record, not
    // searched for every field.
    FLinhaDoRegistro.clear();
    // Positions hold for one layout version: mod in record B is field 4 in 4.00 and field 5 in
    // 3.10. Kept over from an earlier file, they could fetch the neighbouring value without any
    // error.
    FPosicaoDaTag.clear();
    for (qsizetype i = 0; i < FLayoutArquivoTXT.size(); ++i) {
        const QString& linha = FLayoutArquivoTXT[i];
        const qsizetype barra = linha.indexOf(u'|');
        // Group records such as Q have no bar in their layout line and are not indexed, so
        // LinhaDoLeiaute gives an empty text for them. The first line of an id wins.
        if (barra > 0 && !FLinhaDoRegistro.contains(linha.mid(1, barra - 1)))
            FLinhaDoRegistro.insert(linha.mid(1, barra - 1), i);
    }
    // Has to be set before the records are read, since the section readers choose tags by
    // Versao(). The text 3.10 converts to the same double as the literal 3.1, so tests such as ver
    // < 3.1 and ver >= 3.1 divide exactly at that version.
    FNFe->infNFe.Versao = versao.toDouble();
    // Starts at record A, which the section readers pass over. The first error ends the reading,
    // and what earlier records wrote to FNFe stays there. The message says i + 1 because the list
    // counts from 0 and file lines from 1.
    for (int i = 1; i < FConteudoArquivo.size(); ++i) {
        try {
            LerRegistro(FConteudoArquivo[i]);
        } catch (const EFisException& e) {
            // The operator must find the faulty line in a file of hundreds.
            throw EFisException(e.Mensagem() +
                                QStringLiteral(" (linha %1, registro %2)").arg(i + 1).arg(FID));
        }
    }
    return true;
}

// Empty both for an id that this version does not have and for a group record without a bar;
// callers treat the two alike, as a record with no fields.
QString TNFeRTXT::LinhaDoLeiaute() const {
    const auto linha = FLinhaDoRegistro.constFind(FID);
    return linha == FLinhaDoRegistro.constEnd() ? QString() : FLayoutArquivoTXT[*linha];
}

void TNFeRTXT::ConfereQuantidadeDeCampos() const {
    // Later revisions of the layout put new fields in the middle of a record
    // (indIntermed in B, say): every value after them would land one field
    // off. A record longer than its layout line is therefore a layout this
    // reader does not know. Records whose line names no field (groups, A)
    // carry nothing that is read.
    const qsizetype doLeiaute = LinhaDoLeiaute().count(Trema);
    // An id missing from the layout ends here as well, so an unknown record is not refused for its
    // length.
    if (doLeiaute == 0)
        return;
    // The prepared line ends with the added "|", and with a doubled one when
    // the file closed the line with its own.
    const qsizetype campos =
        FRegistro.count(u'|') - 1 - (FRegistro.endsWith(QStringLiteral("||")) ? 1 : 0);
    // I50|123 is stored with two bars, less one gives 1 field; I50|123| ends in a doubled bar and
    // gives 1 too, which fits the single field of I50. Records shorter than the layout are
    // accepted, and the fields they leave out read as empty.
    if (campos > doLeiaute)
        throw EFisException(
            QStringLiteral("Leiaute TXT desconhecido: o registro traz %1 campos e o leiaute %2 "
                           "que este programa lê tem %3")
                .arg(campos)
                .arg(Versao(), 0, 'f', 2)
                .arg(doLeiaute));
}

// Gives the place of TAG counted from 1, or 0 if the line lacks it. The bar before and the U+00A8
// after force a match of the whole name, so VBC is not found in VBCST. The place is the number of
// bars up to the tag: in the line of N02 two bars lead to CST, hence 2. Upper and lower case must
// already agree.
int TNFeRTXT::LocalizarPosicaoTAG(const QString& TAG, const QString& Conteudo) {
    const int p = Conteudo.indexOf(u'|' + TAG.trimmed() + Trema);
    if (p < 0)
        return 0;
    return static_cast<int>(Conteudo.left(p + 1).count(u'|'));
}

// Gives the raw text of TAG in the current record. A record that ends too early gives an empty
// text. A tag that the layout does not name gives the start of the record instead, such as §N06,
// and LerCampo knows by the mark that this is no value.
QString TNFeRTXT::RetornarConteudoTag(const QString& TAG) {
    // A record asks for some twenty tags: each position is found in the
    // layout line once per file.
    const QString chave = FID + u'|' + TAG;
    auto posicao = FPosicaoDaTag.constFind(chave);
    if (posicao == FPosicaoDaTag.constEnd()) {
        const QString linha = LinhaDoLeiaute();
        // A tag that is not found is stored as 0, so it is not searched again. Upper-casing makes
        // the spelling in the callers free: cCorDenatran finds cCorDENATRAN.
        posicao = FPosicaoDaTag.insert(
            chave, linha.isEmpty() ? 0 : LocalizarPosicaoTAG(TAG.toUpper(), linha));
    }
    const int n = *posicao;
    if (n == 0)
        return FRegistro.left(FRegistro.indexOf(u'|'));
    int p = -1;
    // Moves p to the n-th bar. In §N06|0|40| the bars are at indexes 4, 6 and 9, so for n = 2 p
    // ends at 6 and the value is the 40 between 6 and 9. With too few bars p stops at the last
    // one, no closing bar follows and the result is empty.
    for (int i = 0; i < n; ++i) {
        const int q = FRegistro.indexOf(u'|', p + 1);
        if (q < 0)
            break;
        p = q;
    }
    const int fim = FRegistro.indexOf(u'|', p + 1);
    if (fim < 0)
        return {};
    return FRegistro.mid(p + 1, fim - p - 1);
}

// Converts the value of TAG to the kind asked for. An empty value or an unknown tag is no error:
// it gives an empty text, the number 0 or the moment 0.0. Content that does not convert throws an
// exception naming the tag and the text found.
QVariant TNFeRTXT::LerCampo(TFisTipoCampo Tipo, const QString& TAG) {
    QString v = SemBrancosIniciais(RetornarConteudoTag(TAG));
    if (v.startsWith(Secao))
        v.clear();
    const bool vazio = v.trimmed().isEmpty();
    const auto erro = [&] {
        return EFisException(QStringLiteral("Erro ao ler o campo ") + TAG +
                             QStringLiteral(". Conteúdo inválido = ") + v);
    };
    // Shared by the two lambdas below and by Parte, which only ever turn it to false. One test
    // after both is therefore enough, in whatever order the parts are evaluated.
    bool ok = true;
    const auto data = [&](const QString& t) {
        // Fixed positions of YYYY-MM-DD, counted from 1: year at 1, month at 6, day at 9. The
        // separators are not looked at, but a day that does not exist in the calendar is refused.
        const QDate d(Parte(t, 1, 4, ok), Parte(t, 6, 2, ok), Parte(t, 9, 2, ok));
        ok = ok && d.isValid();
        return d;
    };
    const auto hora = [&](const QString& t, int inicio) {
        // The same scheme for HH:MM:SS from inicio on. In a date with time the hour starts at
        // character 12, behind the date and one separator; a zone offset after the seconds is not
        // read.
        const int h = Parte(t, inicio, 2, ok), m = Parte(t, inicio + 3, 2, ok),
                  s = Parte(t, inicio + 6, 2, ok);
        const QTime tm(h, m, s);
        ok = ok && tm.isValid();
        return tm;
    };
    switch (Tipo) {
    case tcStr:
        // Trimming follows decoding, so blanks that come out of a reference such as &#x20; at
        // either end are cut as well.
        return DecodificaTexto(v).trimmed();
    case tcEsp:
        // Passed on without decoding and with its trailing blanks; only the leading ones were cut
        // above.
        return v;
    case tcInt:
    case tcInt64: {
        // Keeps nothing but the digits, so a mask falls away: 12.345 reads as 12345. The zero in
        // front makes an empty value 0 and does not change the others. A number too large for the
        // type is refused, not cut.
        QString digitos = QStringLiteral("0");
        for (const QChar c : v)
            if (c >= u'0' && c <= u'9')
                digitos += c;
        if (Tipo == tcInt) {
            const int n = digitos.toInt(&ok);
            if (!ok)
                throw erro();
            return n;
        }
        const qint64 n = digitos.toLongLong(&ok);
        if (!ok)
            throw erro();
        return n;
    }
    case tcDat:
    case tcDatHor:
    case tcHor: {
        if (vazio)
            return 0.0;
        QDateTime momento;
        // A time alone still needs a day to form a QDateTime; 30 December 1899 is day zero of OLE
        // Automation dates. A date alone gets midnight.
        if (Tipo == tcHor)
            momento = QDateTime(QDate(1899, 12, 30), hora(v, 1));
        else
            momento = QDateTime(data(v), Tipo == tcDatHor ? hora(v, 12) : QTime(0, 0));
        if (!ok)
            throw erro();
        return DataHoraParaDias(momento);
    }
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe10: {
        // The zero in front makes an empty value 0. Commas become points and all points but the
        // last are removed: 1.234,56 turns into 01.234.56 and then 01234.56. Leading blanks had to
        // go first, since a zero, a blank and digits form no number. A minus sign ends up behind
        // the zero, and such a value is refused.
        QString t = (u'0' + v).trimmed();
        t.replace(u',', u'.');
        while (t.count(u'.') > 1)
            t.remove(t.indexOf(u'.'), 1);
        const double d = t.toDouble(&ok);
        if (!ok)
            throw erro();
        return d;
    }
    default:
        throw erro();
    }
}

// Makes Registro the current record and offers it to every section reader in turn. They choose by
// FID, so each returns without effect when the record is not its own.
void TNFeRTXT::LerRegistro(const QString& Registro) {
    FRegistro = Registro;
    const int barra = Registro.indexOf(u'|');
    // The text between the section mark and the first bar, upper-cased to agree with the layout
    // ids and with the literals the readers compare it to.
    FID = Registro.mid(1, barra < 0 ? -1 : barra - 1).toUpper();
    // An empty file line has become a mark and a bar by now. It is skipped but still counts in the
    // line numbers of error messages.
    if (FID.isEmpty())
        return;
    // Runs before the readers, so a record with too many fields is refused before any of its
    // values reaches FNFe.
    ConfereQuantidadeDeCampos();
    LerIdentificacao();
    LerParticipantes();
    LerItem();
    LerICMS();
    LerTributosItem();
    LerTotais();
    LerTransporteECobranca();
    LerAdicionais();
}

namespace {
// The comparison is exact and FID is upper case, so the ids must be given that way: B20A, although
// the layout table writes B20a.
bool Um(const QString& id, std::initializer_list<const char*> ids) {
    for (const char* i : ids)
        if (id == QLatin1String(i))
            return true;
    return false;
}
} // namespace

// Reads record B and the referenced documents. Where two ids stand together, the B-number is the
// name used by 1.10 and 2.00 and the BA-number the one from 3.10 on; the tags are the same, so one
// block serves both.
void TNFeRTXT::LerIdentificacao() {
    TIde& ide = FNFe->Ide;
    const double ver = Versao();
    if (FID == u"B") {
        ide.cUF = I("cUF");
        ide.cNF = I("cNF");
        ide.natOp = S("natOp");
        // In 4.00 record B has no indPag; the field comes with each payment in YA01 instead.
        if (ver < 4.0)
            ide.indPag = C(TextoParaIndicadorPagamento, "indPag");
        ide.modelo = I("mod");
        ide.serie = I("serie");
        ide.nNF = I("nNF");
        // Before 3.10 the layout names a date of issue and a date of exit, with the exit hour
        // apart in hSaiEnt (2.00 only). From 3.10 on dhEmi and dhSaiEnt hold date and time
        // together.
        if (ver < 3.1) {
            ide.dEmi = D("dEmi");
            ide.dSaiEnt = D("dSaiEnt");
            ide.hSaiEnt = H("hSaiEnt");
        } else {
            ide.dEmi = DH("dhEmi");
            ide.dSaiEnt = DH("dhSaiEnt");
        }
        ide.tpNF = C(TextoParaTipoNFe, "tpNF");
        ide.idDest = C(TextoParaDestinoOperacao, "idDest");
        ide.cMunFG = I("cMunFG");
        ide.tpImp = C(TextoParaTipoImpressao, "tpImp");
        ide.tpEmis = C(TextoParaTipoEmissao, "tpEmis");
        ide.cDV = I("cDV");
        ide.tpAmb = C(TextoParaTipoAmbiente, "tpAmb");
        ide.finNFe = C(TextoParaFinalidadeNFe, "finNFe");
        ide.indFinal = C(TextoParaConsumidorFinal, "indFinal");
        ide.indPres = C(TextoParaPresencaComprador, "indPres");
        ide.procEmi = C(TextoParaProcessoEmissao, "procEmi");
        ide.verProc = S("verProc");
        ide.dhCont = DH("dhCont");
        ide.xJust = S("xJust");
    }
    if (Um(FID, {"B13", "BA02"}))
        ide.NFref.New().refNFe = E("refNFe");
    if (Um(FID, {"B14", "BA03"})) {
        TRefNF& ref = ide.NFref.New().RefNF;
        ref.cUF = I("cUF");
        ref.AAMM = E("AAMM");
        ref.CNPJ = E("CNPJ");
        ref.modelo = I("mod");
        ref.serie = I("serie");
        ref.nNF = I("nNF");
    }
    if (Um(FID, {"B20A", "BA10"})) {
        TNFrefCollectionItem& item = ide.NFref.New();
        item.RefNFP.cUF = I("cUF");
        item.RefNFP.AAMM = E("AAMM");
        item.RefNFP.IE = S("IE");
        item.RefNFP.modelo = S("mod");
        item.RefNFP.serie = I("serie");
        item.RefNFP.nNF = I("nNF");
        // From 3.10 on refCTe is the last field of BA10. In 2.00 it is the separate record B20I,
        // which opens an entry of its own below.
        if (ver >= 3.1)
            item.refCTe = E("refCTe");
    }
    // Adds the number to the reference opened last, so the record must come right after its B20A
    // or BA10. With no reference before it, the record is ignored.
    if (Um(FID, {"B20D", "BA13", "B20E", "BA14"}) && ide.NFref.Count() > 0) {
        const bool cnpj = Um(FID, {"B20D", "BA13"});
        ide.NFref.Items(ide.NFref.Count() - 1).RefNFP.CNPJCPF = E(cnpj ? "CNPJ" : "CPF");
    }
    if (FID == u"B20I")
        ide.NFref.New().refCTe = E("refCTe");
    if (Um(FID, {"B20J", "BA20"})) {
        TRefECF& ecf = ide.NFref.New().RefECF;
        ecf.modelo = C(TextoParaECFModRef, "mod");
        ecf.nECF = S("nECF");
        ecf.nCOO = S("nCOO");
    }
}

namespace {
// Street, number, district, town, state, postal code and country of a
// party's address (the fields every address record carries first).
template <typename Endereco, typename Leitor> void LerEndereco(Endereco& e, Leitor& l) {
    // Fields are found by name, so the order of these calls does not matter and one list serves
    // C05, E05, F and G. Before 4.00 the lines of F and G end at UF, and the fields from CEP on
    // then read as empty.
    e.xLgr = l.s("xLgr");
    e.nro = l.s("nro");
    e.xCpl = l.s("xCpl");
    e.xBairro = l.s("xBairro");
    e.cMun = l.i("cMun");
    e.xMun = l.s("xMun");
    e.UF = l.s("UF");
    e.CEP = l.i("CEP");
    e.cPais = l.i("cPais");
    e.xPais = l.s("xPais");
    e.fone = l.s("fone");
}
} // namespace

void TNFeRTXT::LerParticipantes() {
    // LerEndereco is a free template and does not know the record being read. This adapter hands
    // it the current object; being local to the method, it has the same access to the members as
    // the method itself.
    struct Leitor {
        TNFeRTXT* r;
        QString s(const char* t) { return r->S(QString::fromLatin1(t)); }
        int i(const char* t) { return r->I(QString::fromLatin1(t)); }
    } l{this};
    // The country is Brazil unless the record names another.
    const auto pais = [](auto& e) {
        // The code decides, not the name: when it is 0, a country name from the file is replaced
        // as well. Only the addresses of C05 and E05 go through this, not those of F and G.
        if (e.cPais == 0) {
            e.cPais = 1058;
            e.xPais = QStringLiteral("BRASIL");
        }
    };
    TEmit& emitente = FNFe->Emit;
    if (FID == u"C") {
        emitente.xNome = S("xNome");
        emitente.xFant = S("xFant");
        emitente.IE = S("IE");
        emitente.IEST = S("IEST");
        emitente.IM = S("IM");
        emitente.CNAE = S("CNAE");
        emitente.CRT = C(TextoParaCRT, "CRT");
        // None of the layouts names CNPJ or CPF in record C, so this leaves the number empty for
        // C02 or C02A to fill. A C02 placed before C would lose its number here.
        emitente.CNPJCPF = S("CNPJ");
        if (emitente.CNPJCPF.isEmpty())
            emitente.CNPJCPF = S("CPF");
    }
    // The first of C02 and C02A that brings a number wins, whereas for the recipient a later E02
    // or E03 replaces the earlier one.
    if (FID == u"C02" && emitente.CNPJCPF.isEmpty())
        emitente.CNPJCPF = S("CNPJ");
    if (FID == u"C02A" && emitente.CNPJCPF.isEmpty())
        emitente.CNPJCPF = S("CPF");
    if (FID == u"C05") {
        LerEndereco(emitente.EnderEmit, l);
        pais(emitente.EnderEmit);
    }
    if (FID == u"D") {
        TAvulsa& a = FNFe->Avulsa;
        a.CNPJ = S("CNPJ");
        a.xOrgao = S("xOrgao");
        a.matr = S("matr");
        a.xAgente = S("xAgente");
        a.fone = S("fone");
        a.UF = S("UF");
        a.nDAR = S("nDAR");
        a.dEmi = D("dEmi");
        a.vDAR = M2("vDAR");
        a.repEmi = S("repEmi");
        a.dPag = D("dPag");
    }
    TDest& dest = FNFe->Dest;
    if (FID == u"E") {
        dest.xNome = S("xNome");
        dest.indIEDest = C(TextoParaIndIEDest, "indIEDest");
        dest.IE = S("IE");
        dest.ISUF = S("ISUF");
        dest.IM = S("IM");
        dest.Email = S("email");
    }
    if (FID == u"E02")
        dest.CNPJCPF = S("CNPJ");
    if (FID == u"E03")
        dest.CNPJCPF = S("CPF");
    if (FID == u"E03A")
        dest.idEstrangeiro = S("idEstrangeiro");
    if (FID == u"E05") {
        LerEndereco(dest.EnderDest, l);
        pais(dest.EnderDest);
    }
    // F and G have the same set of records: the address under the plain id, then CNPJ, CPF and
    // name under the endings 02, 02A and 02B. E-mail and IE are named by the 4.00 line only.
    const auto local = [&](auto& lugar, const QString& id) {
        if (FID == id) {
            LerEndereco(lugar, l);
            lugar.Email = S("email");
            lugar.IE = S("IE");
        }
        if (FID == id + QStringLiteral("02"))
            lugar.CNPJCPF = S("CNPJ");
        if (FID == id + QStringLiteral("02A"))
            lugar.CNPJCPF = S("CPF");
        if (FID == id + QStringLiteral("02B"))
            lugar.xNome = S("xNome");
    };
    local(FNFe->Retirada, QStringLiteral("F"));
    local(FNFe->Entrega, QStringLiteral("G"));
    if (FID == u"GA02")
        FNFe->autXML.New().CNPJCPF = S("CNPJ");
    if (FID == u"GA03")
        FNFe->autXML.New().CNPJCPF = S("CPF");
}

namespace {
// The entry added last, which later records complete. The list must not be empty: the index would
// be -1.
template <typename Lista> auto& Ultimo(Lista& lista) {
    return lista.Items(lista.Count() - 1);
}
} // namespace

void TNFeRTXT::LerItem() {
    const double ver = Versao();
    if (FID == u"H") {
        TDetCollectionItem& item = FNFe->Det.New();
        // The number comes from the count of H records read so far, not from the field in the
        // file: the third H is item 3 whatever it says.
        item.Prod.nItem = FNFe->Det.Count();
        item.infAdProd = S("infAdProd");
        return;
    }
    // Has to return before Ultimo below: B, C and the other opening records pass through here too,
    // while Det has no item yet. A new item record must be added to this list as well as to the
    // blocks below, or it is skipped.
    if (!Um(FID, {"I", "I05A", "I05C", "I18",  "I25",  "I50",  "I52", "I80",  "J",    "JA",  "K",
                  "L", "L01",  "LA",   "L105", "LA07", "LA11", "LB",  "L109", "L114", "L117"}))
        return;
    TProd& p = Ultimo(FNFe->Det).Prod;
    if (FID == u"I") {
        p.cProd = S("cProd");
        p.cEAN = S("cEAN");
        p.xProd = S("xProd");
        p.NCM = S("NCM");
        p.EXTIPI = S("EXTIPI");
        p.CFOP = E("CFOP");
        p.uCom = S("uCom");
        p.qCom = M(tcDe4, "qCom");
        p.vUnCom = F(tcDe4, "vUnCom");
        p.vProd = M2("vProd");
        p.cEANTrib = S("cEANTrib");
        p.uTrib = S("uTrib");
        p.qTrib = M(tcDe4, "qTrib");
        p.vUnTrib = F(tcDe4, "vUnTrib");
        p.vFrete = M2("vFrete");
        p.vSeg = M2("vSeg");
        p.vDesc = M2("vDesc");
        p.vOutro = M2("vOutro");
        p.IndTot = C(TextoParaIndicadorTotal, "indTot");
        p.xPed = S("xPed");
        p.nItemPed = S("nItemPed");
        p.nFCI = S("nFCI");
        if (ver >= 4.0) {
            p.indEscala = C(TextoParaIndEscala, "indEscala");
            p.CNPJFab = S("CNPJFab");
            p.cBenef = S("cBenef");
        }
    }
    if (FID == u"I05A")
        p.NVE.New().NVE = S("NVE");
    if (FID == u"I05C")
        p.CEST = S("CEST");
    if (FID == u"I18") {
        TDICollectionItem& di = p.DI.New();
        di.nDi = S("nDI");
        di.dDi = D("dDI");
        di.xLocDesemb = S("xLocDesemb");
        di.UFDesemb = S("UFDesemb");
        di.dDesemb = D("dDesemb");
        di.tpViaTransp = C(TextoParaTipoViaTransp, "tpViaTransp");
        if (ver >= 3.1) {
            di.vAFRMM = M2("vAFRMM");
            di.tpIntermedio = C(TextoParaTipoIntermedio, "tpIntermedio");
            di.CNPJ = S("CNPJ");
            di.UFTerceiro = S("UFTerceiro");
        }
        di.cExportador = S("cExportador");
    }
    if (FID == u"I25") {
        // The file gives no other link than the order: an I25 belongs to the last I18 of the
        // current item, which must come before it.
        TAdiCollectionItem& adi = Ultimo(p.DI).adi.New();
        adi.nAdicao = I("nAdicao");
        adi.nSeqAdi = I("nSeqAdic");
        adi.cFabricante = S("cFabricante");
        adi.vDescDI = M2("vDescDI");
        adi.nDraw = S("nDraw");
    }
    if (FID == u"I50")
        p.detExport.New().nDraw = S("nDraw");
    if (FID == u"I52") {
        // Completes the entry that the I50 before it opened.
        TdetExportCollectionItem& ex = Ultimo(p.detExport);
        ex.nRE = S("nRE");
        ex.chNFe = S("chNFe");
        ex.qExport = M(tcDe4, "qExport");
    }
    if (FID == u"I80") {
        TRastroCollectionItem& r = p.rastro.New();
        r.nLote = S("nLote");
        r.qLote = M(tcDe3, "qLote");
        r.dFab = D("dFab");
        r.dVal = D("dVal");
        r.cAgreg = S("cAgreg");
    }
    // J is the id in 1.10 and 2.00, JA the one from 3.10 on.
    if (Um(FID, {"J", "JA"})) {
        TveicProd& v = p.veicProd;
        v.tpOP = C(TextoParaTipoOperacao, "tpOp");
        v.chassi = S("chassi");
        v.cCor = S("cCor");
        v.xCor = S("xCor");
        v.pot = S("pot");
        v.Cilin = S("Cilin");
        v.pesoL = S("pesoL");
        v.pesoB = S("pesoB");
        v.nSerie = S("nSerie");
        v.tpComb = S("tpComb");
        v.nMotor = S("nMotor");
        v.CMT = S("CMT");
        v.dist = S("dist");
        v.anoMod = I("anoMod");
        v.anoFab = I("anoFab");
        v.tpPint = S("tpPint");
        v.tpVeic = I("tpVeic");
        v.espVeic = I("espVeic");
        v.VIN = S("VIN");
        v.condVeic = C(TextoParaCondicaoVeiculo, "condVeic");
        v.cMod = S("cMod");
        v.cCorDENATRAN = S("cCorDenatran");
        v.lota = I("lota");
        v.tpRest = I("tpRest");
    }
    if (FID == u"K") {
        TMedCollectionItem& med = p.med.New();
        // The two forms of K share only vPMC. Up to 3.10 it describes the batch itself; in 4.00
        // batches have the record I80, read above into rastro.
        if (ver >= 4.0) {
            med.cProdANVISA = S("cProdANVISA");
            med.xMotivoIsencao = S("xMotivoIsencao");
        } else {
            med.nLote = S("nLote");
            med.qLote = M(tcDe3, "qLote");
            med.dFab = D("dFab");
            med.dVal = D("dVal");
        }
        med.vPMC = M2("vPMC");
    }
    if (FID == u"L") {
        TArmaCollectionItem& arma = p.arma.New();
        arma.tpArma = C(TextoParaTipoArma, "tpArma");
        // Both numbers are written back from a numeric value, so 00123 is stored as 123.
        arma.nSerie = QString::number(I("nSerie"));
        arma.nCano = QString::number(I("nCano"));
        arma.descr = S("descr");
    }
    TComb& comb = p.comb;
    if (Um(FID, {"L01", "LA"})) {
        comb.cProdANP = I("cProdANP");
        // In 4.00 the single share pMixGN gives way to three shares and a value. The branch
        // follows the layouts: LA of 4.00 does not name pMixGN, and the older lines do not name
        // the new fields.
        if (ver >= 4.0) {
            comb.descANP = S("descANP");
            comb.pGLP = M(tcDe4, "pGLP");
            comb.pGNn = M(tcDe4, "pGNn");
            comb.pGNi = M(tcDe4, "pGNi");
            comb.vPart = M2("vPart");
        } else {
            comb.pMixGN = M(tcDe4, "pMixGN");
        }
        comb.CODIF = E("CODIF");
        comb.qTemp = M(tcDe4, "qTemp");
        comb.UFcons = S("UFCons");
    }
    if (Um(FID, {"L105", "LA07"})) {
        comb.CIDE.qBCProd = M(tcDe4, "qBCprod");
        comb.CIDE.vAliqProd = M(tcDe4, "vAliqProd");
        comb.CIDE.vCIDE = M2("vCIDE");
    }
    if (FID == u"LA11") {
        comb.encerrante.nBico = I("nBico");
        comb.encerrante.nBomba = I("nBomba");
        comb.encerrante.nTanque = I("nTanque");
        comb.encerrante.vEncIni = M(tcDe3, "vEncIni");
        comb.encerrante.vEncFin = M(tcDe3, "vEncFin");
    }
    if (FID == u"LB")
        p.nRECOPI = S("nRECOPI");
    // L109, L114 and L117 occur in the 1.10 and 2.00 layouts only; later versions have no record
    // in their place.
    if (FID == u"L109") {
        comb.ICMS.vBCICMS = M2("vBCICMS");
        comb.ICMS.vICMS = M2("vICMS");
        comb.ICMS.vBCICMSST = M2("vBCICMSST");
        comb.ICMS.vICMSST = M2("vICMSST");
    }
    if (FID == u"L114") {
        comb.ICMSInter.vBCICMSSTDest = M2("vBCICMSSTDest");
        comb.ICMSInter.vICMSSTDest = M2("vICMSSTDest");
    }
    if (FID == u"L117") {
        comb.ICMSCons.vBCICMSSTCons = M2("vBCICMSSTCons");
        comb.ICMSCons.vICMSSTCons = M2("vICMSSTCons");
        comb.ICMSCons.UFcons = S("UFcons");
    }
}

void TNFeRTXT::LerICMS() {
    // The group record N is left out because it carries no field. As in LerItem, the test protects
    // Ultimo from records that come before the first H.
    if (!Um(FID, {"N02", "N03", "N04", "N05", "N06", "N07", "N08", "N09", "N10", "N10A", "N10B",
                  "N10C", "N10D", "N10E", "N10F", "N10G", "N10H"}))
        return;
    TICMS& icms = Ultimo(FNFe->Det).Imposto.ICMS;
    // One list of tags serves all the ICMS groups: those that the line of the current group does
    // not name read as empty. N06 in 4.00 names only orig, CST, vICMSDeson and motDesICMS, for
    // instance. A new tag can thus be added here once for all groups.
    icms.orig = C(TextoParaOrigemMercadoria, "orig");
    icms.CST = C(TextoParaCSTIcms, "CST");
    // The partition and repasse groups share their codes with the plain ones.
    if (FID == u"N10A") {
        // The file writes 10 or 90 in N10A just as in N03 or N09, so only the record id tells the
        // partition apart. It is moved to separate enum values here; another code stays as it was
        // read.
        if (icms.CST == cst10)
            icms.CST = cstPart10;
        else if (icms.CST == cst90)
            icms.CST = cstPart90;
    }
    if (FID == u"N10B") {
        // The same for N10B with codes 41 and 60, which N06 and N08 also use.
        if (icms.CST == cst41)
            icms.CST = cstRep41;
        else if (icms.CST == cst60)
            icms.CST = cstRep60;
    }
    icms.CSOSN = C(TextoParaCSOSNIcms, "CSOSN");
    icms.modBC = C(TextoParaDeterminacaoBaseIcms, "modBC");
    icms.pRedBC = M2("pRedBC");
    icms.vBC = M2("vBC");
    icms.pICMS = M2("pICMS");
    icms.vICMSOp = M2("vICMSOp");
    icms.pDif = M(tcDe4, "pDif");
    icms.vICMSDif = M2("vICMSDif");
    icms.vICMS = M2("vICMS");
    icms.modBCST = C(TextoParaDeterminacaoBaseIcmsST, "modBCST");
    icms.pMVAST = M2("pMVAST");
    icms.pRedBCST = M2("pRedBCST");
    icms.vBCST = M2("vBCST");
    icms.pICMSST = M2("pICMSST");
    icms.vICMSST = M2("vICMSST");
    icms.UFST = S("UFST");
    icms.pBCOp = M2("pBCOp");
    icms.vBCSTRet = M2("vBCSTRet");
    icms.vICMSSTRet = M2("vICMSSTRet");
    icms.motDesICMS = C(TextoParaMotivoDesoneracaoICMS, "motDesICMS");
    icms.pCredSN = M2("pCredSN");
    icms.vCredICMSSN = M2("vCredICMSSN");
    icms.vBCSTDest = M2("vBCSTDest");
    icms.vICMSDeson = M2("vICMSDeson");
    // Only the 4.00 layout names these tags, so below that version the members are left alone.
    if (Versao() >= 4.0) {
        icms.pFCP = M2("pFCP");
        icms.vFCP = M2("vFCP");
        icms.vBCFCP = M2("vBCFCP");
        icms.vBCFCPST = M2("vBCFCPST");
        icms.pFCPST = M2("pFCPST");
        icms.vFCPST = M2("vFCPST");
        icms.pST = M2("pST");
        icms.vICMSSubstituto = M2("vICMSSubstituto");
        icms.vBCFCPSTRet = M2("vBCFCPSTRet");
        icms.pFCPSTRet = M2("pFCPSTRet");
        icms.vFCPSTRet = M2("vFCPSTRet");
        icms.pRedBCEfet = M2("pRedBCEfet");
        icms.vBCEfet = M2("vBCEfet");
        icms.pICMSEfet = M2("pICMSEfet");
        icms.vICMSEfet = M2("vICMSEfet");
    }
}

void TNFeRTXT::LerTributosItem() {
    // Keeps records from before the first H away from Ultimo. The group records Q and S are not
    // listed because they have no fields.
    if (!Um(FID, {"M",   "NA",  "O",   "O07", "O08", "O10", "O11", "P",   "Q02", "Q03",
                  "Q04", "Q05", "Q07", "Q10", "R",   "R02", "R04", "S02", "S03", "S04",
                  "S05", "S07", "S09", "T",   "T02", "T04", "U",   "UA",  "UA3"}))
        return;
    const double ver = Versao();
    TDetCollectionItem& item = Ultimo(FNFe->Det);
    TImposto& imp = item.Imposto;
    if (FID == u"M")
        imp.vTotTrib = M2("vTotTrib");
    if (FID == u"NA") {
        TICMSUFDest& uf = imp.ICMSUFDest;
        uf.vBCUFDest = M2("vBCUFDest");
        if (ver >= 4.0)
            uf.vBCFCPUFDest = M2("vBCFCPUFDest");
        uf.pFCPUFDest = M2("pFCPUFDest");
        uf.vFCPUFDest = M2("vFCPUFDest");
        uf.pICMSUFDest = M2("pICMSUFDest");
        uf.pICMSInter = M2("pICMSInter");
        uf.pICMSInterPart = M2("pICMSInterPart");
        uf.vICMSUFDest = M2("vICMSUFDest");
        uf.vICMSUFRemet = M2("vICMSUFRemet");
    }
    TIPI& ipi = imp.IPI;
    if (FID == u"O") {
        // The limit includes 3.10, whose line for O still begins with clEnq; that of 4.00 does not
        // have it.
        if (ver <= 3.1)
            ipi.clEnq = S("clEnq");
        ipi.CNPJProd = S("CNPJProd");
        ipi.cSelo = S("cSelo");
        ipi.qSelo = I("qSelo");
        ipi.cEnq = S("cEnq");
    }
    if (Um(FID, {"O07", "O08"}))
        ipi.CST = C(TextoParaCstIpi, "CST");
    if (FID == u"O07")
        ipi.vIPI = M2("vIPI");
    // A base or unit record without its own value keeps the value of O07.
    const auto vIPI = [&] {
        // In 1.10 and 2.00 neither O10 nor O11 names vIPI, so the value is zero there: an O07 with
        // 10.00 followed by O10 keeps 10.00. An explicit 0.00 in O10 or O11 does not replace it
        // either.
        const Currency v = M2("vIPI");
        if (v != Currency())
            ipi.vIPI = v;
    };
    if (FID == u"O10") {
        ipi.vBC = M2("vBC");
        ipi.pIPI = M2("pIPI");
        vIPI();
    }
    if (FID == u"O11") {
        ipi.qUnid = M(tcDe4, "qUnid");
        ipi.vUnid = M(tcDe4, "vUnid");
        vIPI();
    }
    if (FID == u"P") {
        imp.II.vBc = M2("vBC");
        imp.II.vDespAdu = M2("vDespAdu");
        imp.II.vII = M2("vII");
        imp.II.vIOF = M2("vIOF");
    }
    TPIS& pis = imp.PIS;
    // Q07 and Q10 are left out: their lines have no CST, and reading it there would wipe the one
    // from the Q05 whose base they supply.
    if (Um(FID, {"Q02", "Q03", "Q04", "Q05"}))
        pis.CST = C(TextoParaCSTPis, "CST");
    if (FID == u"Q02") {
        pis.vBC = M2("vBC");
        pis.pPIS = M2("pPIS");
        pis.vPIS = M2("vPIS");
    }
    if (FID == u"Q03" || FID == u"Q10") {
        pis.qBCProd = M(tcDe4, "qBCProd");
        pis.vAliqProd = M(tcDe4, "vAliqProd");
    }
    if (FID == u"Q03" || FID == u"Q05")
        pis.vPIS = M2("vPIS");
    if (FID == u"Q07") {
        pis.vBC = M2("vBC");
        pis.pPIS = M2("pPIS");
        // Before 3.10 the line of Q07 has only base and rate. Reading vPIS there would give zero
        // and overwrite the amount that Q05 had just delivered.
        if (ver >= 3.1)
            pis.vPIS = M2("vPIS");
    }
    // R carries the amount, and R02 or R04 adds its base, by value or by quantity, to the same
    // object. T with T02 and T04 works alike for COFINS.
    if (FID == u"R")
        imp.PISST.vPIS = M2("vPIS");
    if (FID == u"R02") {
        imp.PISST.vBc = M2("vBC");
        imp.PISST.pPis = M2("pPIS");
    }
    if (FID == u"R04") {
        imp.PISST.qBCProd = M(tcDe4, "qBCProd");
        imp.PISST.vAliqProd = M(tcDe4, "vAliqProd");
    }
    TCOFINS& cofins = imp.COFINS;
    if (Um(FID, {"S02", "S03", "S04", "S05"}))
        cofins.CST = C(TextoParaCSTCofins, "CST");
    // S07 and S09 add the base to the S05 read before them. Their lines have no vCOFINS, so the
    // amount is taken below from S02, S03 and S05 only.
    if (FID == u"S02" || FID == u"S07") {
        cofins.vBC = M2("vBC");
        cofins.pCOFINS = M2("pCOFINS");
    }
    if (FID == u"S03" || FID == u"S09") {
        cofins.qBCProd = M(tcDe4, "qBCProd");
        cofins.vAliqProd = M(tcDe4, "vAliqProd");
    }
    if (Um(FID, {"S02", "S03", "S05"}))
        cofins.vCOFINS = M2("vCOFINS");
    if (FID == u"T")
        imp.COFINSST.vCOFINS = M2("vCOFINS");
    if (FID == u"T02") {
        imp.COFINSST.vBC = M2("vBC");
        imp.COFINSST.pCOFINS = M2("pCOFINS");
    }
    if (FID == u"T04") {
        imp.COFINSST.qBCProd = M(tcDe4, "qBCProd");
        imp.COFINSST.vAliqProd = M(tcDe4, "vAliqProd");
    }
    // The lists of the versions are read together: cSitTrib is named in 2.00 only, and the fields
    // from vDeducao to indIncentivo from 3.10 on. Whichever the file lacks read as empty.
    if (FID == u"U") {
        TISSQN& iss = imp.ISSQN;
        iss.vBC = M2("vBC");
        iss.vAliq = M2("vAliq");
        iss.vISSQN = M2("vISSQN");
        iss.cMunFG = I("cMunFG");
        iss.cListServ = S("cListServ");
        iss.vDeducao = M2("vDeducao");
        iss.vOutro = M2("vOutro");
        iss.vDescIncond = M2("vDescIncond");
        iss.vDescCond = M2("vDescCond");
        iss.vISSRet = M2("vISSRet");
        iss.indISS = C(TextoParaIndISS, "indISS");
        iss.cServico = S("cServico");
        iss.cMun = I("cMun");
        iss.cPais = I("cPais");
        iss.nProcesso = S("nProcesso");
        iss.indIncentivo = C(TextoParaIndIncentivo, "indIncentivo");
        iss.cSitTrib = C(TextoParaISSQNcSitTrib, "cSitTrib");
    }
    // Goes into the item itself and not into its Imposto, unlike the other taxes of this method.
    if (FID == u"UA")
        item.pDevol = M2("pDevol");
    if (FID == u"UA3")
        item.vIPIDevol = M2("vIPIDevol");
}

void TNFeRTXT::LerTotais() {
    TTotal& total = FNFe->Total;
    TICMSTot& t = total.ICMSTot;
    // The totals are taken as the file states them; nothing is added up from the items or compared
    // with them. Below 4.00 the FCP totals and vIPIDevol are not in the line and read as empty.
    if (FID == u"W02") {
        t.vBC = M2("vBC");
        t.vICMS = M2("vICMS");
        t.vICMSDeson = M2("vICMSDeson");
        t.vFCP = M2("vFCP");
        t.vBCST = M2("vBCST");
        t.vST = M2("vST");
        t.vFCPST = M2("vFCPST");
        t.vFCPSTRet = M2("vFCPSTRet");
        t.vProd = M2("vProd");
        t.vFrete = M2("vFrete");
        t.vSeg = M2("vSeg");
        t.vDesc = M2("vDesc");
        t.vII = M2("vII");
        t.vIPI = M2("vIPI");
        t.vIPIDevol = M2("vIPIDevol");
        t.vPIS = M2("vPIS");
        t.vCOFINS = M2("vCOFINS");
        t.vOutro = M2("vOutro");
        t.vNF = M2("vNF");
        t.vTotTrib = M2("vTotTrib");
    }
    // The three W04 records are part of 3.10 and 4.00 only. They add to the same totals as W02,
    // which does not set these members, so their order does not matter.
    if (FID == u"W04C")
        t.vFCPUFDest = M2("vFCPUFDest");
    if (FID == u"W04E")
        t.vICMSUFDest = M2("vICMSUFDest");
    if (FID == u"W04G")
        t.vICMSUFRemet = M2("vICMSUFRemet");
    if (FID == u"W17") {
        TISSQNtot& iss = total.ISSQNtot;
        iss.vServ = M2("vServ");
        iss.vBC = M2("vBC");
        iss.vISS = M2("vISS");
        iss.vPIS = M2("vPIS");
        iss.vCOFINS = M2("vCOFINS");
        iss.dCompet = D("dCompet");
        iss.vDeducao = M2("vDeducao");
        iss.vOutro = M2("vOutro");
        iss.vDescIncond = M2("vDescIncond");
        iss.vDescCond = M2("vDescCond");
        iss.vISSRet = M2("vISSRet");
        iss.cRegTrib = C(TextoParaRegTribISSQN, "cRegTrib");
    }
    if (FID == u"W23") {
        TretTrib& r = total.retTrib;
        r.vRetPIS = M2("vRetPIS");
        r.vRetCOFINS = M2("vRetCOFINS");
        r.vRetCSLL = M2("vRetCSLL");
        r.vBCIRRF = M2("vBCIRRF");
        r.vIRRF = M2("vIRRF");
        r.vBCRetPrev = M2("vBCRetPrev");
        r.vRetPrev = M2("vRetPrev");
    }
}

void TNFeRTXT::LerTransporteECobranca() {
    TTransp& tr = FNFe->Transp;
    if (FID == u"X")
        tr.modFrete = C(TextoParaModalidadeFrete, "modFrete");
    if (FID == u"X03") {
        tr.Transporta.xNome = S("xNome");
        tr.Transporta.IE = S("IE");
        tr.Transporta.xEnder = S("xEnder");
        tr.Transporta.xMun = S("xMun");
        tr.Transporta.UF = S("UF");
    }
    if (FID == u"X04")
        tr.Transporta.CNPJCPF = S("CNPJ");
    if (FID == u"X05")
        tr.Transporta.CNPJCPF = S("CPF");
    if (FID == u"X11") {
        TretTransp& r = tr.retTransp;
        r.vServ = M2("vServ");
        r.vBCRet = M2("vBCRet");
        r.pICMSRet = M2("pICMSRet");
        r.vICMSRet = M2("vICMSRet");
        r.CFOP = E("CFOP");
        r.cMunFG = I("cMunFG");
    }
    // The towing vehicle and the trailers have the same fields. X18 fills the one vehicle, so a
    // repeated X18 replaces it, while each X22 adds a trailer.
    const auto veiculo = [&](auto& v) {
        v.placa = S("placa");
        v.UF = S("UF");
        v.RNTC = S("RNTC");
    };
    if (FID == u"X18")
        veiculo(tr.veicTransp);
    if (FID == u"X22")
        veiculo(tr.Reboque.New());
    if (FID == u"X25A")
        tr.vagao = S("vagao");
    if (FID == u"X25B")
        tr.balsa = S("balsa");
    if (FID == u"X26") {
        TVolCollectionItem& vol = tr.Vol.New();
        vol.qVol = I("qVol");
        vol.esp = S("esp");
        vol.marca = S("marca");
        vol.nVol = S("nVol");
        vol.pesoL = M(tcDe3, "pesoL");
        vol.pesoB = M(tcDe3, "pesoB");
    }
    // The seal goes to the volume of the last X26, so an X26 must come before its X33 records.
    if (FID == u"X33")
        Ultimo(tr.Vol).Lacres.New().nLacre = S("nLacre");
    TCobr& cobr = FNFe->Cobr;
    if (FID == u"Y02") {
        cobr.Fat.nFat = S("nFat");
        cobr.Fat.vOrig = M2("vOrig");
        cobr.Fat.vDesc = M2("vDesc");
        cobr.Fat.vLiq = M2("vLiq");
    }
    // Each Y07 adds an instalment, whereas Y02 above fills the single invoice.
    if (FID == u"Y07") {
        TDupCollectionItem& dup = cobr.Dup.New();
        dup.nDup = S("nDup");
        dup.dVenc = D("dVenc");
        dup.vDup = M2("vDup");
    }
    TpagCollection& pag = FNFe->pag;
    if (FID == u"YA01") {
        TpagCollectionItem& p = pag.New();
        p.indPag = C(TextoParaIndicadorPagamento, "indPag");
        p.tPag = C(TextoParaFormaPagamento, "tPag");
        p.vPag = M2("vPag");
    }
    // Card data is the same in both versions; only the record that carries it differs: YA itself
    // in 3.10, YA04 in 4.00.
    const auto cartao = [&](TpagCollectionItem& p) {
        p.CNPJ = S("CNPJ");
        p.tBand = C(TextoParaBandeiraCartao, "tBand");
        p.cAut = S("cAut");
    };
    if (FID == u"YA04") {
        // The card data belongs to the payment opened by the last YA01, which must come first in
        // the file.
        TpagCollectionItem& p = Ultimo(pag);
        bool encontrado = false;
        // YA04 has no field for this choice, so the enum value of code 1 is set for every such
        // record. The conversion asks for a flag, which is not needed for a fixed code.
        p.tpIntegra = TextoParaTpIntegra(encontrado, QStringLiteral("1"));
        cartao(p);
    }
    // In 4.00 YA is only the heading of the group, without fields. Without the version test it
    // would add an empty payment ahead of those from YA01.
    if (FID == u"YA" && Versao() < 4.0) {
        TpagCollectionItem& p = pag.New();
        p.tPag = C(TextoParaFormaPagamento, "tPag");
        p.vPag = M2("vPag");
        p.tpIntegra = C(TextoParaTpIntegra, "card");
        cartao(p);
    }
    // The change is kept once on the list of payments, not in one of its entries.
    if (FID == u"YA09")
        pag.vTroco = M2("vTroco");
}

void TNFeRTXT::LerAdicionais() {
    TInfAdic& inf = FNFe->InfAdic;
    if (FID == u"Z") {
        inf.infAdFisco = S("infAdFisco");
        inf.infCpl = S("infCpl");
    }
    // Z04 and Z07 have the same fields but feed separate lists, obsCont and obsFisco.
    if (FID == u"Z04") {
        auto& o = inf.obsCont.New();
        o.xCampo = S("xCampo");
        o.xTexto = S("xTexto");
    }
    if (FID == u"Z07") {
        auto& o = inf.obsFisco.New();
        o.xCampo = S("xCampo");
        o.xTexto = S("xTexto");
    }
    if (FID == u"Z10") {
        auto& p = inf.procRef.New();
        p.nProc = S("nProc");
        p.indProc = C(TextoParaIndicadorProcesso, "indProc");
    }
    if (FID == u"ZA") {
        TExporta& e = FNFe->exporta;
        // The first two tags are the names used by 1.10 and 2.00, the other three those from 3.10
        // on. All five are read without a version test, as the ones missing from the layout line
        // give empty texts.
        e.UFembarq = S("UFembarq");
        e.xLocEmbarq = S("xLocEmbarq");
        e.UFSaidaPais = S("UFSaidaPais");
        e.xLocExporta = S("xLocExporta");
        e.xLocDespacho = S("xLocDespacho");
    }
    if (FID == u"ZB") {
        FNFe->compra.xNEmp = S("xNEmp");
        FNFe->compra.xPed = S("xPed");
        FNFe->compra.xCont = S("xCont");
    }
    Tcana& cana = FNFe->cana;
    // ZC fills the single cane record; each ZC04 and ZC10 then adds a day or a deduction to its
    // lists, so those do not depend on ZC coming first.
    if (FID == u"ZC") {
        cana.safra = S("safra");
        cana.ref = S("ref");
        cana.qTotMes = F(tcDe2, "qTotMes");
        cana.qTotAnt = F(tcDe2, "qTotAnt");
        cana.qTotGer = F(tcDe2, "qTotGer");
        cana.vFor = M2("vFor");
        cana.vTotDed = M2("vTotDed");
        cana.vLiqFor = M2("vLiqFor");
    }
    if (FID == u"ZC04") {
        auto& d = cana.fordia.New();
        d.dia = I("dia");
        d.qtde = M(tcDe10, "qtde");
    }
    if (FID == u"ZC10") {
        auto& d = cana.deduc.New();
        d.xDed = S("xDed");
        d.vDed = M2("vDed");
    }
    if (FID == u"ZD01") {
        TinfRespTec& r = FNFe->infRespTec;
        r.CNPJ = S("CNPJ");
        r.xContato = S("xContato");
        r.email = S("email");
        r.fone = S("fone");
    }
    if (FID == u"ZD07") {
        // Completes the same object as ZD01 without touching its members. Both records exist in
        // the 4.00 layout only.
        FNFe->infRespTec.idCSRT = I("idCSRT");
        FNFe->infRespTec.hashCSRT = S("hashCSRT");
    }
}

} // namespace brindor
