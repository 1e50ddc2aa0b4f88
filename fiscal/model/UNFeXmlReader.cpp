/*
 * Fills a TNFe object from the XML text of an invoice. LerXml checks the target and the text,
 * parses, steps over the envelope of a processed note and passes each group's node to a method
 * that copies it into the matching part of FNFe. The order matters: LerInfNFe stores the layout
 * version first, because LerIde and LerDest choose their fields by it. A missing frame element
 * raises EFisDFeException, while many groups are optional and, when absent, leave their part of
 * FNFe as it was, so the target should start out fresh.
 */
#include "UNFeXmlReader.h"

#include "UFisAssinatura.h"
#include "UFisDFeException.h"
#include "UFisLimiteDocumento.h"
#include "UNFeXmlReaderComum.h"

#include <cmath>

namespace velk {

using namespace leitor_nfe;

// A null target is accepted here and refused by LerXml; the group methods use FNFe without testing
// it. The object has to outlive the reading.
TNFeXmlReader::TNFeXmlReader(TNFe* nfe) : FNFe(nfe) {}

// ------------------------------------------------------------------ typed reading

QString TNFeXmlReader::Texto(const TFisXmlNode* pai, const char* nome) const {
    return ObterConteudo(Filho(pai, nome), tcStr).toString();
}

int TNFeXmlReader::Inteiro(const TFisXmlNode* pai, const char* nome) const {
    return ObterConteudo(Filho(pai, nome), tcInt).toInt();
}

// Money goes through ObterMoeda and stays a Currency, while Decimal below returns a double.
// Amounts such as vDAR are read here.
Currency TNFeXmlReader::Moeda(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) const {
    return ObterMoeda(Filho(pai, nome), tipo);
}

double TNFeXmlReader::Decimal(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) const {
    return ObterConteudo(Filho(pai, nome), tipo).toDouble();
}

// The model keeps moments as a double, so the QDateTime is turned into a day count. The kind tells
// whether the text is a plain date (tcDat) or a date with time (tcDatHor).
double TNFeXmlReader::Data(const TFisXmlNode* pai, const char* nome, TFisTipoCampo tipo) const {
    return DataHoraParaDias(ObterConteudo(Filho(pai, nome), tipo).toDateTime());
}

double TNFeXmlReader::Hora(const TFisXmlNode* pai, const char* nome) const {
    const QTime hora = ObterConteudo(Filho(pai, nome), tcHor).toTime();
    // The time as a fraction of a day of 86,400,000 milliseconds: 18:00 is 64,800,000 of them and
    // gives 0.75. An invalid time gives 0, the same as midnight.
    return hora.isValid() ? hora.msecsSinceStartOfDay() / 86400000.0 : 0;
}

QString TNFeXmlReader::Nome(const TFisXmlNode* pai) const {
    // Some issuers type HTML entity names into party names ("Jo&amp;atilde;o");
    // they are shown as the letters they stand for. A typed "&amp;" stays.
    static const struct {
        const char16_t* entidade;
        const char16_t* letra;
    } kEntidades[] = {
        {u"&lt;", u"<"},     {u"&gt;", u">"},     {u"&quot;", u"\""},  {u"&#39;", u"'"},
        {u"&#45;", u"-"},    {u"&aacute;", u"á"}, {u"&Aacute;", u"Á"}, {u"&acirc;", u"â"},
        {u"&Acirc;", u"Â"},  {u"&atilde;", u"ã"}, {u"&Atilde;", u"Ã"}, {u"&agrave;", u"à"},
        {u"&Agrave;", u"À"}, {u"&eacute;", u"é"}, {u"&Eacute;", u"É"}, {u"&ecirc;", u"ê"},
        {u"&Ecirc;", u"Ê"},  {u"&iacute;", u"í"}, {u"&Iacute;", u"Í"}, {u"&oacute;", u"ó"},
        {u"&Oacute;", u"Ó"}, {u"&otilde;", u"õ"}, {u"&Otilde;", u"Õ"}, {u"&ocirc;", u"ô"},
        {u"&Ocirc;", u"Ô"},  {u"&uacute;", u"ú"}, {u"&Uacute;", u"Ú"}, {u"&uuml;", u"ü"},
        {u"&Uuml;", u"Ü"},   {u"&ccedil;", u"ç"}, {u"&Ccedil;", u"Ç"}, {u"&apos;", u"'"},
    };
    QString nome = Texto(pai, "xNome");
    // All entries of the table start with an ampersand, so a name without one needs no pass over
    // the table.
    if (!nome.contains(u'&'))
        return nome;
    // No replacement letter is an ampersand, so one replacement cannot create the start of another
    // entity and the order of the table does not matter. The comparison respects case, which keeps
    // "&aacute;" and "&Aacute;" apart.
    for (const auto& e : kEntidades)
        nome.replace(QString::fromUtf16(e.entidade), QString::fromUtf16(e.letra));
    return nome;
}

// ------------------------------------------------------------------ frame

bool TNFeXmlReader::LerXml() {
    if (!FNFe)
        throw EFisDFeException(
            QStringLiteral("Destino não informado, informe a classe [TNFe] de destino."));
    if (Arquivo().isEmpty())
        throw EFisDFeException(QStringLiteral("Arquivo xml da Nfe não carregado."));
    // The size is checked before the parser runs, so that the limit acts before a tree is built
    // from the text.
    ConfereTamanhoDocumento(Arquivo().size());

    Document().Clear();
    Document().LoadFromXml(Arquivo());
    const TFisXmlNode* raiz = Document().Root();

    const TFisXmlNode* documento = raiz;
    // Two envelope names are known. Any other root is taken as the note itself, and a root of the
    // wrong kind is then refused below because it has no infNFe child.
    if (raiz->Name() == u"nfeProc" || raiz->Name() == u"procNFe") {
        // The protocol lies beside the note in the envelope, so it has to be read from the root
        // before documento moves on to NFe.
        LerProtNFe(Filho(raiz, "protNFe"));
        documento = Filho(raiz, "NFe");
    }
    // A processed note without its note is a broken file, not an empty note.
    if (!documento)
        throw EFisDFeException(QStringLiteral("Arquivo xml incorreto."));

    const TFisXmlNode* infNFe = Filho(documento, "infNFe");
    if (!infNFe)
        throw EFisDFeException(QStringLiteral("Arquivo xml incorreto."));
    LerInfNFe(infNFe);

    // These groups are siblings of infNFe, not children, and are therefore looked up in documento.
    // They follow the main group, so an error in infNFe raises before they are read.
    LerInfNFeSupl(Filho(documento, "infNFeSupl"));
    LerInfPAA(Filho(documento, "infPAA"));
    if (const TFisXmlNode* assinatura = Filho(documento, "Signature"))
        LerAssinatura(assinatura, FNFe->signature);
    // The only value returned: failures leave the method as exceptions.
    return true;
}

void TNFeXmlReader::LerInfNFe(const TFisXmlNode* infNFe) {
    // Counted on the parser's own tree, before any item is wrapped or read.
    qint64 itens = 0;
    // Looks at direct children only and compares the local name, so a prefix on det does not hide
    // an item from the count and a det deeper in the tree is not counted.
    for (xmlNodePtr filho = infNFe->Handle()->children; filho; filho = filho->next)
        if (xmlStrEqual(filho->name, reinterpret_cast<const xmlChar*>("det")))
            ++itens;
    ConfereQuantidadeItens(itens);

    const TFisXmlAttribute* id = infNFe->Attributes().GetItem(QStringLiteral("Id"));
    if (!id)
        throw EFisDFeException(QStringLiteral("Não encontrei o atributo: Id"));
    // The attribute is stored as it stands, without trimming. Only its absence is an error here;
    // an empty Id passes.
    FNFe->infNFe.ID = id->Content();

    const TFisXmlAttribute* versao = infNFe->Attributes().GetItem(QStringLiteral("versao"));
    if (!versao)
        throw EFisDFeException(QStringLiteral("Não encontrei o atributo: versao"));
    double numero = 0;
    // The finite test is needed because the version is compared with 3.0 and 4.0 later: every such
    // comparison with a NaN is false, so the note would be read as an old layout without any
    // error.
    if (!LeDecimalTolerante(versao->Content().trimmed(), numero) || !std::isfinite(numero))
        throw EConvertError(
            QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(versao->Content()));
    // Has to be set before the groups below are read, since LerIde and LerDest take the version
    // from here.
    FNFe->infNFe.Versao = numero;

    LerIde(Filho(infNFe, "ide"));
    LerEmit(Filho(infNFe, "emit"));
    LerAvulsa(Filho(infNFe, "avulsa"));
    LerDest(Filho(infNFe, "dest"));
    // LerLocal has no null test of its own, so the presence of the group is checked by the caller,
    // here and for entrega.
    if (const TFisXmlNode* retirada = Filho(infNFe, "retirada"))
        LerLocal(retirada, FNFe->Retirada);
    if (const TFisXmlNode* entrega = Filho(infNFe, "entrega"))
        LerLocal(entrega, FNFe->Entrega);
    // Receives the parent, not a child node, because autXML repeats directly under infNFe.
    LerAutXML(infNFe);
    LerDet(infNFe);
    LerTotal(Filho(infNFe, "total"));
    LerTransp(Filho(infNFe, "transp"));
    LerCobr(infNFe);
    LerPag(infNFe);
    LerInfIntermed(Filho(infNFe, "infIntermed"));
    LerInfAdic(Filho(infNFe, "infAdic"));
    LerExporta(Filho(infNFe, "exporta"));
    LerCompra(Filho(infNFe, "compra"));
    LerCana(Filho(infNFe, "cana"));
    LerInfRespTec(Filho(infNFe, "infRespTec"));
    LerAgropecuario(Filho(infNFe, "agropecuario"));
}

void TNFeXmlReader::LerProtNFe(const TFisXmlNode* protNFe) {
    // Looked up in whatever namespace it has. Without infProt the method returns and procNFe keeps
    // its former content.
    const TFisXmlNode* inf = FilhoQualquerNs(protNFe, "infProt");
    if (!inf)
        return;
    TProcNFe& proc = FNFe->procNFe;
    proc.tpAmb = Leniente(TextoParaTipoAmbiente, Texto(inf, "tpAmb"));
    proc.verAplic = Texto(inf, "verAplic");
    proc.chNFe = Texto(inf, "chNFe");
    proc.dhRecbto = Data(inf, "dhRecbto", tcDatHor);
    // The protocol number is kept as text, so its leading zeros and its length survive; the status
    // code cStat is taken as an integer.
    proc.nProt = NumeroDaResposta(inf, "nProt", tcStr).toString();
    proc.digVal = Texto(inf, "digVal");
    proc.cStat = NumeroDaResposta(inf, "cStat", tcInt).toInt();
    proc.xMotivo = Texto(inf, "xMotivo");
    proc.cMsg = Inteiro(inf, "cMsg");
    proc.xMsg = Texto(inf, "xMsg");
}

void TNFeXmlReader::LerInfNFeSupl(const TFisXmlNode* no) {
    if (!no)
        return;
    FNFe->infNFeSupl.qrCode = Texto(no, "qrCode");
    FNFe->infNFeSupl.urlChave = Texto(no, "urlChave");
}

void TNFeXmlReader::LerInfPAA(const TFisXmlNode* no) {
    if (!no)
        return;
    TinfPAA& paa = FNFe->infPAA;
    paa.CNPJPAA = Texto(no, "CNPJPAA");
    // The signature and the key inside it are each optional: a signature without RSAKeyValue still
    // gives its SignatureValue, and Modulus and Exponent stay as they were.
    if (const TFisXmlNode* assinatura = Filho(no, "PAASignature")) {
        paa.SignatureValue = Texto(assinatura, "SignatureValue");
        if (const TFisXmlNode* chave = Filho(assinatura, "RSAKeyValue")) {
            paa.Modulus = Texto(chave, "Modulus");
            paa.Exponent = Texto(chave, "Exponent");
        }
    }
}

// ------------------------------------------------------------------ identification

void TNFeXmlReader::LerIde(const TFisXmlNode* no) {
    if (!no)
        return;
    TIde& ide = FNFe->Ide;
    // Read from the model, not from the node, so LerInfNFe must have stored it already.
    const double versao = FNFe->infNFe.Versao;
    ide.cUF = Inteiro(no, "cUF");
    ide.cNF = Inteiro(no, "cNF");
    if (ide.cNF == 0)
        ide.cNF = -2; // keeps a numeric code of zeros when the key is built again
    ide.natOp = Texto(no, "natOp");
    ide.indPag = CodigoParaIndicadorPagamentoEstrito(Texto(no, "indPag"));
    ide.modelo = Inteiro(no, "mod");
    ide.serie = Inteiro(no, "serie");
    ide.nNF = Inteiro(no, "nNF");
    // From 3.0 on, date and time come together in dhEmi and dhSaiEnt. Older layouts have plain
    // dates, with the exit time in an element of its own, so hSaiEnt is set only for them. A note
    // of version 4.0 takes the first branch, one of 2.0 the second.
    if (versao >= 3.0) {
        ide.dEmi = Data(no, "dhEmi", tcDatHor);
        ide.dSaiEnt = Data(no, "dhSaiEnt", tcDatHor);
    } else {
        ide.dEmi = Data(no, "dEmi", tcDat);
        ide.dSaiEnt = Data(no, "dSaiEnt", tcDat);
        ide.hSaiEnt = Hora(no, "hSaiEnt");
    }
    ide.dPrevEntrega = Data(no, "dPrevEntrega", tcDat);
    ide.tpNF = Leniente(TextoParaTipoNFe, Texto(no, "tpNF"));
    // In an older layout the element is not looked up and the field keeps the value it had in the
    // model; the same holds for the other version tests in this method.
    if (versao >= 3.0)
        ide.idDest = Leniente(TextoParaDestinoOperacao, Texto(no, "idDest"));
    ide.cMunFG = Inteiro(no, "cMunFG");
    ide.cMunFGIBS = Inteiro(no, "cMunFGIBS");
    ide.tpImp = Leniente(TextoParaTipoImpressao, Texto(no, "tpImp"));
    ide.tpEmis = Leniente(TextoParaTipoEmissao, Texto(no, "tpEmis"));
    ide.cDV = Inteiro(no, "cDV");
    ide.tpAmb = Leniente(TextoParaTipoAmbiente, Texto(no, "tpAmb"));
    ide.finNFe = Leniente(TextoParaFinalidadeNFe, Texto(no, "finNFe"));
    if (versao >= 4.0) {
        ide.tpNFDebito = CodigoParaTpNFDebitoEstrito(Texto(no, "tpNFDebito"));
        ide.tpNFCredito = CodigoParaTpNFCreditoEstrito(Texto(no, "tpNFCredito"));
    }
    if (versao >= 3.0) {
        ide.indFinal = Leniente(TextoParaConsumidorFinal, Texto(no, "indFinal"));
        ide.indPres = Leniente(TextoParaPresencaComprador, Texto(no, "indPres"));
    }
    if (versao >= 4.0)
        ide.indIntermed = Leniente(TextoParaIndIntermed, Texto(no, "indIntermed"));
    ide.procEmi = Leniente(TextoParaProcessoEmissao, Texto(no, "procEmi"));
    ide.verProc = Texto(no, "verProc");
    ide.dhCont = Data(no, "dhCont", tcDatHor);
    ide.xJust = Texto(no, "xJust");
    ide.cIndOp = Texto(no, "cIndOp");

    // Emptied first, so reading into the same object again does not double the references. The
    // early return above skips this when there is no ide group.
    ide.NFref.Clear();
    for (const TFisXmlNode* ref : Filhos(no, "NFref"))
        LerNFref(ref);
    LerGruposReformaIde(no);
}

void TNFeXmlReader::LerNFref(const TFisXmlNode* no) {
    // One item is added for each NFref, whatever it contains. The kinds of reference are not
    // treated as alternatives: each one is looked up, and those that are absent leave their part
    // of the item at its initial state.
    TNFrefCollectionItem& item = FNFe->Ide.NFref.New();
    item.refNFe = Texto(no, "refNFe");
    item.refNFeSig = Texto(no, "refNFeSig");
    if (const TFisXmlNode* nf = Filho(no, "refNF")) {
        item.RefNF.cUF = Inteiro(nf, "cUF");
        // Read as text, not as a number, so that a value such as "0903" keeps its leading zero.
        item.RefNF.AAMM = ObterConteudo(Filho(nf, "AAMM"), tcEsp).toString();
        item.RefNF.CNPJ = Texto(nf, "CNPJ");
        item.RefNF.modelo = Inteiro(nf, "mod");
        item.RefNF.serie = Inteiro(nf, "serie");
        item.RefNF.nNF = Inteiro(nf, "nNF");
    }
    if (const TFisXmlNode* nfp = Filho(no, "refNFP")) {
        item.RefNFP.cUF = Inteiro(nfp, "cUF");
        item.RefNFP.AAMM = ObterConteudo(Filho(nfp, "AAMM"), tcEsp).toString();
        item.RefNFP.CNPJCPF = ObterCNPJCPF(nfp);
        item.RefNFP.IE = ObterConteudo(Filho(nfp, "IE"), tcEsp).toString();
        // Passing through an integer removes leading zeros: "04" is stored as "4".
        item.RefNFP.modelo = QString::number(Inteiro(nfp, "mod"));
        item.RefNFP.serie = Inteiro(nfp, "serie");
        item.RefNFP.nNF = Inteiro(nfp, "nNF");
    }
    item.refCTe = Texto(no, "refCTe");
    if (const TFisXmlNode* ecf = Filho(no, "refECF")) {
        item.RefECF.modelo = Leniente(TextoParaECFModRef, Texto(ecf, "mod"));
        item.RefECF.nECF = Texto(ecf, "nECF");
        item.RefECF.nCOO = Texto(ecf, "nCOO");
    }
}

// ------------------------------------------------------------------ parties

template <typename Endereco>
void TNFeXmlReader::LerEndereco(const TFisXmlNode* no, Endereco& endereco) {
    // An absent address returns before the country defaults below, so they apply only to an
    // address that is present.
    if (!no)
        return;
    endereco.xLgr = Texto(no, "xLgr");
    endereco.nro = Texto(no, "nro");
    endereco.xCpl = Texto(no, "xCpl");
    endereco.xBairro = Texto(no, "xBairro");
    endereco.cMun = Inteiro(no, "cMun");
    endereco.xMun = Texto(no, "xMun");
    endereco.UF = Texto(no, "UF");
    endereco.CEP = Inteiro(no, "CEP");
    endereco.cPais = Inteiro(no, "cPais");
    // An address whose country code reads as zero counts as Brazilian; 1058 is the code of Brazil,
    // and AppendCnpjField in the writer tests for the same number. The country name below has its
    // own default, applied separately.
    if (endereco.cPais == 0)
        endereco.cPais = 1058;
    endereco.xPais = Texto(no, "xPais");
    if (endereco.xPais.isEmpty())
        endereco.xPais = QStringLiteral("BRASIL");
    endereco.fone = Texto(no, "fone");
}

void TNFeXmlReader::LerEmit(const TFisXmlNode* no) {
    if (!no)
        return;
    TEmit& emitente = FNFe->Emit;
    emitente.CNPJCPF = ObterCNPJCPF(no);
    emitente.xNome = Texto(no, "xNome");
    emitente.xFant = Texto(no, "xFant");
    emitente.IE = Texto(no, "IE");
    emitente.IEST = Texto(no, "IEST");
    emitente.IM = Texto(no, "IM");
    emitente.CNAE = Texto(no, "CNAE");
    emitente.CRT = Leniente(TextoParaCRT, Texto(no, "CRT"));
    emitente.ISUFEmit = Texto(no, "ISUFEmit");
    LerEndereco(Filho(no, "enderEmit"), emitente.EnderEmit);
}

void TNFeXmlReader::LerAvulsa(const TFisXmlNode* no) {
    if (!no)
        return;
    TAvulsa& avulsa = FNFe->Avulsa;
    avulsa.CNPJ = Texto(no, "CNPJ");
    avulsa.xOrgao = Texto(no, "xOrgao");
    avulsa.matr = Texto(no, "matr");
    avulsa.xAgente = Texto(no, "xAgente");
    avulsa.fone = Texto(no, "fone");
    avulsa.UF = Texto(no, "UF");
    avulsa.nDAR = Texto(no, "nDAR");
    // Both dates of this group are plain dates without a time and are stored as day counts.
    avulsa.dEmi = Data(no, "dEmi", tcDat);
    avulsa.vDAR = Moeda(no, "vDAR", tcDe2);
    avulsa.repEmi = Texto(no, "repEmi");
    avulsa.dPag = Data(no, "dPag", tcDat);
}

void TNFeXmlReader::LerDest(const TFisXmlNode* no) {
    TDest& dest = FNFe->Dest;
    // Unlike the other parties, a missing recipient leaves a mark: the note counts as one to a
    // non-contributor. The remaining fields of dest are not touched.
    if (!no) {
        dest.indIEDest = inNaoContribuinte;
        return;
    }
    const double versao = FNFe->infNFe.Versao;
    dest.CNPJCPF = ObterCNPJCPF(no);
    // These fields are looked up only from layout 3.0 on. For an older note idEstrangeiro,
    // indIEDest and IM keep the values they had in the model.
    if (versao >= 3.0)
        dest.idEstrangeiro = Texto(no, "idEstrangeiro");
    // Nome also turns typed HTML entities into letters, which a plain Texto would leave in the
    // name.
    dest.xNome = Nome(no);
    if (versao >= 3.0)
        dest.indIEDest = Leniente(TextoParaIndIEDest, Texto(no, "indIEDest"));
    dest.IE = Texto(no, "IE");
    dest.ISUF = Texto(no, "ISUF");
    if (versao >= 3.0)
        dest.IM = Texto(no, "IM");
    dest.Email = Texto(no, "email");
    LerEndereco(Filho(no, "enderDest"), dest.EnderDest);
}

// Shared by Retirada and Entrega, whose types must offer the same field names. The node must not
// be null. The address lies directly in the group, not in a child element as for the issuer and
// the recipient.
template <typename Local> void TNFeXmlReader::LerLocal(const TFisXmlNode* no, Local& local) {
    local.CNPJCPF = ObterCNPJCPF(no);
    local.xNome = Nome(no);
    local.xLgr = Texto(no, "xLgr");
    local.nro = Texto(no, "nro");
    local.xCpl = Texto(no, "xCpl");
    local.xBairro = Texto(no, "xBairro");
    local.cMun = Inteiro(no, "cMun");
    local.xMun = Texto(no, "xMun");
    local.UF = Texto(no, "UF");
    local.CEP = Inteiro(no, "CEP");
    // No default is applied here, in contrast to LerEndereco: a place without a country code is
    // not turned into a Brazilian one.
    local.cPais = Inteiro(no, "cPais");
    local.xPais = Texto(no, "xPais");
    local.fone = Texto(no, "fone");
    local.Email = Texto(no, "email");
    local.IE = Texto(no, "IE");
}

void TNFeXmlReader::LerAutXML(const TFisXmlNode* infNFe) {
    // Cleared even when the note has no autXML at all, so entries from an earlier reading do not
    // stay behind.
    FNFe->autXML.Clear();
    for (const TFisXmlNode* aut : Filhos(infNFe, "autXML"))
        FNFe->autXML.New().CNPJCPF = ObterCNPJCPF(aut);
}

void TNFeXmlReader::LerAgropecuario(const TFisXmlNode* no) {
    if (!no)
        return;
    Tagropecuario& agro = FNFe->agropecuario;
    // Happens only when the group is present; without it the early return leaves an older list in
    // place.
    agro.defensivo.Clear();
    for (const TFisXmlNode* defensivo : Filhos(no, "defensivo")) {
        TdefensivoCollectionItem& item = agro.defensivo.New();
        // The children are matched by name in any namespace, while the defensivo elements
        // themselves come from the ordinary Filhos lookup.
        item.nReceituario =
            ObterConteudo(FilhoQualquerNs(defensivo, "nReceituario"), tcStr).toString();
        item.CPFRespTec = ObterConteudo(FilhoQualquerNs(defensivo, "CPFRespTec"), tcStr).toString();
    }
    if (const TFisXmlNode* guia = FilhoQualquerNs(no, "guiaTransito")) {
        // Repeats the namespace-free lookup for the children of guia. It captures the node
        // pointer, so it may be used only while the document's tree exists.
        const auto texto = [this, guia](const char* nome) {
            return ObterConteudo(FilhoQualquerNs(guia, nome), tcStr).toString();
        };
        agro.guiaTransito.UFGuia = texto("UFGuia");
        agro.guiaTransito.tpGuia = CodigoParaTpGuiaEstrito(texto("tpGuia"));
        agro.guiaTransito.serieGuia = texto("serieGuia");
        // Stored as text but read as an integer, so "007" becomes "7".
        agro.guiaTransito.nGuia =
            QString::number(ObterConteudo(FilhoQualquerNs(guia, "nGuia"), tcInt).toInt());
    }
}

} // namespace velk
