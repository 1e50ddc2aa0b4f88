/*
 * Keeps the notes of a component and takes each one between three forms: the model, the tree the
 * writer builds from it, and the text that is saved or sent. Loading cuts a text into documents
 * and has the reader fill a model from each; writing goes from the model through the writer to the
 * text. Signing works on the writer's tree when it can and on the text otherwise, then copies the
 * signature values back into the model, which the QR code and the supplement need afterwards.
 * FXMLOriginal is the current text, FXMLAssinado is the same text once signed and empty before
 * that, and FTextoDaArvore is filled only while the writer's tree still matches the signed text.
 * Settings are read from the component again at each write.
 */
#include "UFisNFeNotasFiscais.h"

#include "UCp1252.h"
#include "UFisAssinatura.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisDFeSSL.h"
#include "UFisLeitor.h"
#include "UFisLimiteDocumento.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNomeArquivo.h"
#include "UFisValidacao.h"
#include "UNFeXmlReader.h"
#include "UNFeXmlWriter.h"
#include "URelogio.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QStringDecoder>
#include <libxml/tree.h>

namespace velk {

namespace {

const QByteArray kDeclaracaoUtf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
// Has to go before a declaration is looked for: FimDeclaracao accepts only blanks ahead of
// "<?xml".
const QByteArray kBOM = QByteArrayLiteral("\xEF\xBB\xBF");
const QString kCRLF = QStringLiteral("\r\n");
const QString kNameSpaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// The decoder does its work only when its result is turned into a QString, so the otherwise unused
// variable must be made before hasError is asked.
bool Utf8Valido(const QByteArray& bytes) {
    QStringDecoder decodificador(QStringDecoder::Utf8);
    const QString texto = decodificador(bytes);
    return !decodificador.hasError();
}

// Position just after the XML declaration at the start of the text (blanks
// before it allowed); -1 when the text does not begin with one.
qsizetype FimDeclaracao(const QByteArray& texto) {
    qsizetype i = 0;
    while (i < texto.size() && QChar::isSpace(static_cast<uchar>(texto.at(i))))
        ++i;
    if (!texto.mid(i, 5).startsWith("<?xml"))
        return -1;
    // In <?xml version="1.0"?><NFe> the "?>" is at 19 and the result is 21, the "<" of NFe. A
    // declaration that is never closed counts as none.
    const qsizetype fim = texto.indexOf("?>", i);
    return fim < 0 ? -1 : fim + 2;
}

// The text as Unicode: a text that declares UTF-8 (or declares nothing) and is
// valid UTF-8 is read as such; anything else byte for byte in the single-byte
// code page.
QString Decodifica(const QByteArray& bytes) {
    // A declared other encoding wins even over bytes that happen to be valid UTF-8. Without a
    // declaration the validity check alone decides, so a lone byte E7 is read as "ç" from the code
    // page.
    const bool declaraOutra = FimDeclaracao(bytes) >= 0 && !DeclaraUtf8(bytes);
    if (!declaraOutra && Utf8Valido(bytes))
        return QString::fromUtf8(bytes);
    return DeCp1252(bytes);
}

// A null node is simply no match, so callers may pass children and siblings unchecked. The name is
// compared without its prefix, which libxml2 keeps apart in the namespace.
bool NomeDeElemento(const xmlNode* no, const char* nome) {
    return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST nome);
}

// A value of the signature (an element's text, or an attribute of it) as the
// tag reader gives it from the signed text: without line breaks, trimmed.
QString ValorNaAssinatura(xmlNodePtr assinatura, const char* elemento,
                          const char* atributo = nullptr) {
    // Walks the subtree in document order without recursion: first down to the children, then to
    // the next sibling, and the first element with the name wins.
    xmlNodePtr no = assinatura;
    while (no && !NomeDeElemento(no, elemento)) {
        if (no->children) {
            no = no->children;
            continue;
        }
        // At the end of a branch, climbs until a node has a next sibling. Stopping at the
        // signature itself keeps the search from running on into the rest of the note.
        while (no && no != assinatura && !no->next)
            no = no->parent;
        no = (!no || no == assinatura) ? nullptr : no->next;
    }
    if (!no)
        return {};
    // Both calls return a copy the caller must free. A missing attribute gives null, which becomes
    // an empty QByteArray, and xmlFree accepts it.
    xmlChar* valor = atributo ? xmlGetProp(no, BAD_CAST atributo) : xmlNodeGetContent(no);
    QByteArray texto(reinterpret_cast<const char*>(valor));
    xmlFree(valor);
    texto.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return QString::fromUtf8(texto).trimmed();
}

// Both separators count, whatever the platform, since paths may come from settings written on
// another one.
bool TemPasta(const QString& nome) {
    return nome.contains(u'/') || nome.contains(u'\\');
}

QString SemDeclaracao(const QString& texto) {
    if (!texto.trimmed().startsWith(u"<?xml"))
        return texto;
    return texto.mid(texto.indexOf(u"?>") + 2);
}

} // namespace

// --- NotaFiscal -------------------------------------------------------------------

NotaFiscal::NotaFiscal(TNotasFiscais& ALista)
    : FLista(ALista), FNFe(std::make_unique<TNFe>()),
      FWriter(std::make_unique<TNFeXmlWriter>(*FNFe)),
      FReader(std::make_unique<TNFeXmlReader>(FNFe.get())) {
    // Starting values of a new note; reading a document afterwards fills the same model object.
    TNFe& nfe = *FNFe;
    nfe.Ide.tpNF = tnSaida;
    nfe.Ide.indPag = ipVista;
    nfe.Ide.verProc = QStringLiteral("FisNFe");
    nfe.Emit.EnderEmit.xPais = QStringLiteral("BRASIL");
    nfe.Emit.EnderEmit.cPais = 1058;
    nfe.Emit.EnderEmit.nro = QStringLiteral("SEM NUMERO");
    nfe.Dest.EnderDest.xPais = QStringLiteral("BRASIL");
    nfe.Dest.EnderDest.cPais = 1058;

    // Taken once, at creation: a later change of model, version, environment or emission form in
    // the settings does not reach notes already in the list. The DANFE type is taken only when a
    // report is attached.
    const TConfiguracoesNFe& c = Configuracoes();
    nfe.Ide.modelo = c.Geral().ModeloDF() == moNFCe ? 65 : 55;
    nfe.infNFe.Versao = VersaoDFParaNumero(c.Geral().VersaoDF());
    nfe.Ide.tpAmb = c.WebServices().Ambiente();
    nfe.Ide.tpEmis = c.Geral().FormaEmissao();
    if (const TFisDFeDANFeReport* danfe = Componente().DANFE())
        nfe.Ide.tpImp = danfe->TipoDANFE();
}

// The reader and the writer go before the model they are bound to.
NotaFiscal::~NotaFiscal() {
    FReader.reset();
    FWriter.reset();
    FNFe.reset();
}

TFisNFe& NotaFiscal::Componente() const {
    return FLista.FisNFe();
}

TConfiguracoesNFe& NotaFiscal::Configuracoes() const {
    return FLista.Configuracoes();
}

QString NotaFiscal::NomeModelo() const {
    return Componente().GetNomeModeloDFe();
}

void NotaFiscal::Assign(const NotaFiscal& Source) {
    if (&Source == this)
        return;
    // The model is copied into, never replaced, because the writer and the reader stay bound to
    // this object. FTextoDaArvore is not copied: the tree belongs to this note's writer, and
    // Validar uses it only when its text equals FXMLAssinado.
    FNFe->Assign(*Source.FNFe);
    FXMLOriginal = Source.FXMLOriginal;
    FXMLAssinado = Source.FXMLAssinado;
    FAlertas = Source.FAlertas;
    FErroValidacao = Source.FErroValidacao;
    FErroValidacaoCompleto = Source.FErroValidacaoCompleto;
    FErroRegrasdeNegocios = Source.FErroRegrasdeNegocios;
    FNomeArq = Source.FNomeArq;
}

// Brings a text from any source to one form: no byte order mark, UTF-8, with a declaration. A text
// that already declares UTF-8 is kept byte for byte, so a signature in it is not disturbed;
// another is decoded and encoded anew, its old declaration replaced.
void NotaFiscal::SetXMLOriginal(const QByteArray& valor) {
    QByteArray texto = valor;
    if (texto.startsWith(kBOM))
        texto.remove(0, kBOM.size());
    if (!DeclaraUtf8(texto))
        texto = kDeclaracaoUtf8 + SemDeclaracao(Decodifica(texto)).toUtf8();
    FXMLOriginal = texto;
    // The signed text follows the current one: the same when it holds a signature, otherwise
    // emptied, so that XMLAssinado signs again instead of returning an outdated text.
    if (XmlEstaAssinado(QString::fromUtf8(FXMLOriginal)))
        FXMLAssinado = FXMLOriginal;
    else
        FXMLAssinado.clear();
}

// Not a plain getter: with no signed text at hand it signs the note, which can throw and,
// depending on the file settings, also saves the XML.
const QByteArray& NotaFiscal::XMLAssinado() {
    if (FXMLAssinado.isEmpty())
        Assinar();
    return FXMLAssinado;
}

// Rebuilds the writer's tree from the model and refreshes the alerts, but leaves FXMLOriginal and
// FXMLAssinado alone. GerarXML and AssinarEscrito set those from the tree.
void NotaFiscal::EscreverXML() {
    const QString idAnterior = FNFe->infNFe.ID;

    TConfiguracoesNFe& c = Configuracoes();
    TNFeXmlWriterOptions& opcoes = FWriter->Opcoes();
    opcoes.FormatoAlerta = c.Geral().FormatoAlerta();
    opcoes.RetirarAcentos = c.Geral().RetirarAcentos();
    opcoes.RetirarEspacos = c.Geral().RetirarEspacos();
    opcoes.IdentarXML = c.Geral().IdentarXML();
    opcoes.CamposFatObrigatorios = c.Geral().CamposFatObrigatorios();
    opcoes.ForcarGerarTagRejeicao938 = c.Geral().ForcarGerarTagRejeicao938();
    opcoes.ForcarGerarTagRejeicao906 = c.Geral().ForcarGerarTagRejeicao906();
    opcoes.NormatizarMunicipios = c.Arquivos().NormatizarMunicipios();
    opcoes.PathArquivoMunicipios = c.Arquivos().PathArquivoMunicipios();
    opcoes.QuebraLinha = c.WebServices().QuebradeLinha();
    FWriter->TimeZoneConf = c.WebServices().TimeZoneConf();
    FWriter->IdCSRT = c.RespTec().IdCSRT();
    FWriter->CSRT = c.RespTec().CSRT();

    // Cleared before the tree is rebuilt, so that even if GerarXml throws no one takes the new or
    // half-built tree for the signed text.
    FTextoDaArvore.clear();
    FWriter->GerarXml();

    // The file name carries the key, so a changed ID needs a new name in the same folder: for
    // "C:\notas\old-nfe.xml" the folder is "C:/notas/" and only the name is computed again. A name
    // without folder leaves the path empty, which selects the default folder.
    if (!FNomeArq.isEmpty() && FNFe->infNFe.ID != idAnterior) {
        QString pasta = FNomeArq;
        pasta.replace(u'\\', u'/');
        FNomeArq = CalcularNomeArquivoCompleto({}, pasta.left(pasta.lastIndexOf(u'/') + 1));
    }

    FAlertas.clear();
    for (const QString& alerta : FWriter->ListaDeAlertas())
        FAlertas += alerta + kCRLF;
}

QByteArray NotaFiscal::TextoEscrito() const {
    // The serialiser ends the document with a line break; the document text
    // ends with its root's end tag, as a signed or a loaded one does.
    QByteArray texto = FWriter->Document().Xml();
    while (texto.endsWith('\n') || texto.endsWith('\r'))
        texto.chop(1);
    return texto;
}

// Goes through SetXMLOriginal, so any earlier signed text is replaced or dropped. After a change
// in the model this is the call that brings the text up to date.
QByteArray NotaFiscal::GerarXML() {
    EscreverXML();
    SetXMLOriginal(TextoEscrito());
    return FXMLOriginal;
}

// Signs the tree directly, without writing it to text and parsing it again. False means nothing
// was signed and the model is as before; Assinar then takes the text path. On success both texts
// and the signature in the model are set.
bool NotaFiscal::AssinarEscrito(TDFeSSL& ssl, bool suplemento) {
    // A host's handler works on the text, so with one present the tree path is left at once,
    // before the model is touched.
    if (ssl.AntesDeAssinar())
        return false;
    // A note signed before is written without its old signature (the signer
    // drops it) and, when its supplement is made anew after signing, without
    // the old QR code: the tree then holds infNFe, and the NF-e's supplement.
    const TSignature assinaturaAnterior = FNFe->signature;
    const QString qrCodeAnterior = FNFe->infNFeSupl.qrCode;
    // Each way out without a signature must run this, or the note would lose its earlier signature
    // and QR code, which the text path still writes from the model.
    const auto restaura = [&] {
        FNFe->signature = assinaturaAnterior;
        FNFe->infNFeSupl.qrCode = qrCodeAnterior;
    };
    FNFe->signature.SetDigestValue({});
    FNFe->signature.SetSignatureValue({});
    FNFe->signature.SetX509Certificate({});
    if (suplemento)
        FNFe->infNFeSupl.qrCode.clear();
    try {
        EscreverXML();
    } catch (...) {
        restaura();
        throw;
    }

    // A note with its protocol, or written with a signature, goes by its text.
    xmlNodePtr raiz = xmlDocGetRootElement(FWriter->Document().Handle());
    // Only a root NFe with infNFe first, followed by nothing or by infNFeSupl alone, is signed as
    // a tree. Any other node among them, even a text node, sends the note to the text path.
    xmlNodePtr inf = raiz ? raiz->children : nullptr;
    const bool soInfNFe =
        NomeDeElemento(raiz, "NFe") && NomeDeElemento(inf, "infNFe") &&
        (!inf->next || (NomeDeElemento(inf->next, "infNFeSupl") && !inf->next->next));
    QByteArray assinado;
    bool assinada = false;
    try {
        assinada = soInfNFe && ssl.Assinar(FWriter->Document().Handle(), QStringLiteral("NFe"),
                                           QStringLiteral("infNFe"), assinado);
    } catch (...) {
        restaura();
        // As on the text path, the unsigned text of the note stays.
        try {
            // A failure here is swallowed on purpose: the exception to report is the one from
            // signing, which the throw below passes on once the inner handler has ended.
            GerarXML();
        } catch (...) {
        }
        throw;
    }
    if (!assinada) {
        restaura();
        return false;
    }
    FXMLOriginal = assinado;
    FXMLAssinado = assinado;

    // The signer appended its Signature to the same tree, so it is now the root's last child. Its
    // values go into the model because the writer makes the signature from there when the
    // supplement is added.
    xmlNodePtr assinatura = raiz->last;
    TSignature& s = FNFe->signature;
    s.SetURI(ValorNaAssinatura(assinatura, "Reference", "URI"));
    s.SetDigestValue(ValorNaAssinatura(assinatura, "DigestValue"));
    s.SetSignatureValue(ValorNaAssinatura(assinatura, "SignatureValue"));
    s.SetX509Certificate(ValorNaAssinatura(assinatura, "X509Certificate"));
    // From here on the tree stands for FXMLAssinado; Validar can use it without parsing, and
    // SuplementoNoEscrito can extend it. Any new write of the tree must clear this first.
    FTextoDaArvore = assinado;
    return true;
}

bool NotaFiscal::SuplementoNoEscrito() {
    // The signer's Signature gives way to the one the writer makes of the
    // model, after the supplement, as the writer orders them. It is freed
    // here, so only while no wrapper of the document points at it.
    xmlNodePtr raiz = xmlDocGetRootElement(FWriter->Document().Handle());
    // Each condition guards the surgery below: the tree must be the signed one, its last child the
    // Signature, no wrapper attached to that node, and the writer ready to write a signature in
    // its place. Otherwise nothing is changed and the caller writes the whole note again.
    if (FTextoDaArvore.isEmpty() || !raiz || !raiz->last ||
        !NomeDeElemento(raiz->last, "Signature") || raiz->last->_private ||
        !FWriter->EscreveAssinatura())
        return false;
    // Emptied before the tree is altered, so an exception in between does not leave a tree without
    // signature marked as the signed text.
    FTextoDaArvore.clear();
    xmlNodePtr assinatura = raiz->last;
    // xmlFreeNode does not detach the node, so without this the root would keep a pointer to freed
    // memory.
    xmlUnlinkNode(assinatura);
    xmlFreeNode(assinatura);
    FWriter->GerarInfNFeSuplEAssinatura();

    FAlertas.clear();
    for (const QString& alerta : FWriter->ListaDeAlertas())
        FAlertas += alerta + kCRLF;
    // What SetXMLOriginal makes of the writer's UTF-8 text: the declaration
    // put before it; the text holds its Signature, so it is the signed one.
    FXMLOriginal = kDeclaracaoUtf8 + TextoEscrito();
    FXMLAssinado = FXMLOriginal;
    FTextoDaArvore = FXMLAssinado;
    return true;
}

// Order matters: check the certificate against the issuer, sign, copy the signature into the
// model, make the QR code, add the supplement and save last, so that the file holds the finished
// text.
void NotaFiscal::Assinar() {
    TFisNFe& componente = Componente();
    TDFeSSL& ssl = componente.SSL();
    // Checked even when a host signs through AntesDeAssinar: a handler that
    // leaves the text as it is lets the facade sign with its own certificate.
    ssl.ValidarCNPJCertificado(FNFe->Emit.CNPJCPF);

    // A reference into the model, so what is read through it after signing is the current state.
    const TIde& ide = FNFe->Ide;
    const bool suplemento =
        ide.modelo == 65 || (ide.modelo == 55 && ide.tpImp == tiSimplificadoTipo2);
    if (!AssinarEscrito(ssl, suplemento)) {
        // The text path: the note is written and signed as text, and both members get the result,
        // so that GravarXML also saves the signed form.
        const QByteArray texto = GerarXML();
        FXMLAssinado = ssl.Assinar(texto, QStringLiteral("NFe"), QStringLiteral("infNFe"));
        FXMLOriginal = FXMLAssinado;

        // The signer returned only text here, so the signature values are read back from it; the
        // tree path takes the same four from its nodes.
        TLeitor leitor;
        leitor.Arquivo = QString::fromUtf8(FXMLAssinado);
        leitor.Grupo = leitor.Arquivo;
        TSignature& assinatura = FNFe->signature;
        assinatura.SetURI(leitor.rAtributo(QStringLiteral("URI="), QStringLiteral("Reference")));
        assinatura.SetDigestValue(leitor.rCampo(tcStr, QStringLiteral("DigestValue")).toString());
        assinatura.SetSignatureValue(
            leitor.rCampo(tcStr, QStringLiteral("SignatureValue")).toString());
        assinatura.SetX509Certificate(
            leitor.rCampo(tcStr, QStringLiteral("X509Certificate")).toString());
    }

    // Done after signing because the QR code is made from the model, which holds the new digest
    // only now. The signature covers infNFe, so the supplement beside it does not break it,
    // provided infNFe itself comes out unchanged. The consultation address is set from version 4.0
    // on.
    if (suplemento) {
        FNFe->infNFeSupl.qrCode = componente.GetURLQRCode(*FNFe);
        if (FNFe->infNFe.Versao >= 4.0)
            FNFe->infNFeSupl.urlChave =
                componente.GetURLConsultaNFCe(ide.cUF, ide.tpAmb, FNFe->infNFe.Versao);
        // The signed infNFe is followed by the supplement and the signature of
        // the model: added to the signed tree, or the whole note written again.
        if (!SuplementoNoEscrito())
            GerarXML();
    }

    const TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
    // With SalvarApenasNFeProcessadas nothing is saved at this point. A name remembered from
    // loading or an earlier save is reused; otherwise one is computed from the key.
    if (arquivos.Salvar() && !arquivos.SalvarApenasNFeProcessadas())
        componente.Gravar(FNomeArq.isEmpty() ? CalcularNomeArquivoCompleto() : FNomeArq,
                          FXMLAssinado);
}

// The signed text has precedence over the current one. The namespace is added to a copy for
// checking; the stored texts stay as they are.
QByteArray NotaFiscal::TextoNFe() const {
    const QByteArray texto = FXMLAssinado.isEmpty() ? FXMLOriginal : FXMLAssinado;
    return InserirNamespace(QString::fromUtf8(texto), QStringLiteral("NFe"), kNameSpaceNFe)
        .toUtf8();
}

// Checks the note against the schema for its version, model and state, and throws when it fails.
// The signed tree is used when it still matches the text, which saves a parse.
void NotaFiscal::Validar() {
    // The signed tree stands for its text, which is in the NF-e namespace.
    const bool arvore = !FTextoDaArvore.isEmpty() && FXMLAssinado == FTextoDaArvore;
    const QByteArray texto = arvore ? QByteArray() : TextoNFe();
    QString mensagem;
    bool ok = false;
    if (!arvore && texto.isEmpty()) {
        mensagem = QStringLiteral("NFe não encontrada no XML");
    } else {
        TFisNFe& componente = Componente();
        bool versaoOk = false;
        const TpcnVersaoDF versao = NumeroParaVersaoDF(versaoOk, FNFe->infNFe.Versao);
        const TpcnModeloDF modelo = FNFe->Ide.modelo == 65 ? moNFCe : moNFe;
        // The version, the model and the state together decide between the authorisation and the
        // older reception layout, and so which schema file is used.
        const TLayOut layout = TFisNFe::EhAutorizacao(versao, modelo, FNFe->Ide.cUF)
                                   ? LayNfeAutorizacao
                                   : LayNfeRecepcao;
        const QString esquema = componente.GerarNomeArqSchema(layout, FNFe->infNFe.Versao);
        ok = arvore ? componente.SSL().Validar(FWriter->Document().Handle(), esquema, mensagem)
                    : componente.SSL().Validar(texto, esquema, mensagem);
    }
    if (ok)
        return;
    // Both messages are kept whatever is thrown: the short one has the note number and the
    // writer's alerts, the full one adds the schema message. ExibirErroSchema only picks which of
    // them the exception carries.
    FErroValidacao = QStringLiteral("Falha na validação dos dados da nota: ") +
                     QString::number(FNFe->Ide.nNF) + kCRLF + FAlertas;
    FErroValidacaoCompleto = FErroValidacao + kCRLF + mensagem;
    throw EFisNFeException(Configuracoes().Geral().ExibirErroSchema() ? FErroValidacaoCompleto
                                                                      : FErroValidacao);
}

// Unlike Validar, reports a bad signature by its result and leaves the message in FErroValidacao,
// where the list's VerificarAssinatura collects it.
bool NotaFiscal::VerificarAssinatura() {
    const QByteArray texto = TextoNFe();
    QString mensagem;
    bool ok = false;
    if (texto.isEmpty())
        mensagem = QStringLiteral("NFe não encontrada no XML");
    else
        ok = Componente().SSL().VerificarAssinatura(texto, mensagem, QStringLiteral("infNFe"));
    if (!ok)
        FErroValidacao = QStringLiteral("Falha na validação da assinatura da nota: ") +
                         QString::number(FNFe->Ide.nNF) + kCRLF + mensagem;
    return ok;
}

// The text is normalised first and the reader then fills the bound model from it. The text stays
// as loaded, not rewritten from the model, which keeps a signature in it intact. The result is
// always true; a failure can only show as an exception.
bool NotaFiscal::LerXML(const QByteArray& AXML) {
    SetXMLOriginal(AXML);
    FReader->SetArquivo(FXMLOriginal);
    FReader->LerXml();
    return true;
}

// Reduced to letters and digits because the value becomes part of a file name, where an ID from a
// loaded document must not bring in separators.
QString NotaFiscal::NumID() const {
    return SoLetrasEDigitos(SomenteChave(FNFe->infNFe.ID));
}

// Comes from the protocol stored in the model; Confirmada, Processada and Cancelada classify this
// same code.
int NotaFiscal::cStat() const {
    return FNFe->procNFe.cStat;
}

QString NotaFiscal::Msg() const {
    return FNFe->procNFe.xMotivo;
}

bool NotaFiscal::Confirmada() const {
    return TFisNFe::CstatConfirmada(cStat());
}

bool NotaFiscal::Processada() const {
    return TFisNFe::CstatProcessado(cStat());
}

bool NotaFiscal::Cancelada() const {
    return TFisNFe::CstatCancelada(cStat());
}

// A blank name becomes the key plus "-nfe.xml". A name with a folder is final and PathArquivo is
// ignored: "a/b.xml" with "c" stays "a/b.xml". Otherwise a given folder gets a "/" if it lacks
// one, so "c" and "b.xml" give "c/b.xml", and a blank one is replaced by the folder from the
// settings.
QString NotaFiscal::CalcularNomeArquivoCompleto(QString NomeArquivo, QString PathArquivo) {
    if (NomeArquivo.trimmed().isEmpty()) {
        const QString chave = NumID();
        if (chave.isEmpty())
            throw EFisNFeException(QStringLiteral("ID Inválido. Impossível Salvar XML"));
        NomeArquivo = chave + QStringLiteral("-nfe.xml");
    }
    if (TemPasta(NomeArquivo)) {
        PathArquivo.clear();
    } else if (PathArquivo.trimmed().isEmpty()) {
        // A null date means the current one to GetPathNFe, so EmissaoPathNFe chooses between
        // folders by issue date and by today. That call also creates the folder and returns it
        // without the final "/", which is why one is added.
        TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
        const QDateTime data =
            arquivos.EmissaoPathNFe() ? DiasParaDataHora(FNFe->Ide.dEmi) : QDateTime();
        // Outside text in a folder name: the CNPJ keeps its letters and
        // digits, the state registration its digits.
        PathArquivo = arquivos.GetPathNFe(data, SoLetrasEDigitos(FNFe->Emit.CNPJCPF),
                                          SoDigitos(FNFe->Emit.IE), FNFe->Ide.modelo) +
                      u'/';
    } else if (!PathArquivo.endsWith(u'/') && !PathArquivo.endsWith(u'\\')) {
        PathArquivo += u'/';
    }
    return PathArquivo + NomeArquivo;
}

// Writes the text as it stands, generating it only when there is none: changes to the model need
// GerarXML first. The name is remembered, so a later Assinar saves to the same file.
bool NotaFiscal::GravarXML(const QString& NomeArquivo, const QString& PathArquivo) {
    if (FXMLOriginal.isEmpty())
        GerarXML();
    FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
    return Componente().Gravar(FNomeArq, FXMLOriginal);
}

bool NotaFiscal::GravarStream(QIODevice& AStream) {
    if (FXMLOriginal.isEmpty())
        GerarXML();
    // Files and buffers are emptied first: writing 900 bytes over 1000 would otherwise leave the
    // last 100 of the old content behind the document.
    if (auto* arquivo = qobject_cast<QFileDevice*>(&AStream))
        arquivo->resize(0);
    else if (auto* memoria = qobject_cast<QBuffer*>(&AStream))
        memoria->buffer().clear();
    AStream.seek(0);
    AStream.write(FXMLOriginal);
    return true;
}

void NotaFiscal::Imprimir() {
    TFisDFeDANFeReport* danfe = Componente().DANFE();
    if (!danfe)
        throw EFisNFeException(QStringLiteral("Componente DA") + NomeModelo() +
                               QStringLiteral(" não associado."));
    danfe->ImprimirDANFE(FNFe.get());
}

bool NotaFiscal::ImprimirPDF() {
    TFisDFeDANFeReport* danfe = Componente().DANFE();
    if (!danfe)
        throw EFisNFeException(QStringLiteral("Componente DA") + NomeModelo() +
                               QStringLiteral(" não associado."));
    // The receipt reports count the notes from 1.
    const QString classe = danfe->NomeClasse();
    const bool contaDeUm =
        classe == QStringLiteral("TFisNFeDANFCEFR") || classe == QStringLiteral("TFisNFeDANFEFR");
    // The position in the list tells the report which note is printed alone: the third note is 2,
    // or 3 for the two classes that count from 1.
    danfe->SetIndexImpressaoIndividual(FLista.IndexOf(*this) + (contaDeUm ? 1 : 0));
    danfe->ImprimirDANFEPDF(FNFe.get());
    return true;
}

bool NotaFiscal::ImprimirPDF(QIODevice& AStream) {
    TFisDFeDANFeReport* danfe = Componente().DANFE();
    if (!danfe)
        throw EFisNFeException(QStringLiteral("Componente DA") + NomeModelo() +
                               QStringLiteral(" não associado."));
    if (auto* arquivo = qobject_cast<QFileDevice*>(&AStream))
        arquivo->resize(0);
    else if (auto* memoria = qobject_cast<QBuffer*>(&AStream))
        memoria->buffer().clear();
    AStream.seek(0);
    danfe->ImprimirDANFEPDF(AStream, FNFe.get());
    return true;
}

// --- TNotasFiscais ----------------------------------------------------------------

namespace {

// Runs in the constructor's initialiser, so a list cannot exist without its component: the cast
// gives null for a null owner as well as for one of another type, and both throw.
TFisNFe& ComponenteNFe(TFisDFe* dono) {
    auto* nfe = dynamic_cast<TFisNFe*>(dono);
    if (!nfe)
        throw EFisNFeException(QStringLiteral("AOwner deve ser do tipo TFisNFe"));
    return *nfe;
}

} // namespace

TNotasFiscais::TNotasFiscais(TFisDFe* AOwner) : FFisNFe(ComponenteNFe(AOwner)) {}

TNotasFiscais::~TNotasFiscais() = default;

TConfiguracoesNFe& TNotasFiscais::Configuracoes() const {
    return FFisNFe.Configuracoes();
}

// The note keeps a reference to this list and reaches component and settings through it, so it
// must not outlive the list.
std::unique_ptr<NotaFiscal> TNotasFiscais::NovaNota() {
    return std::make_unique<NotaFiscal>(*this);
}

// Notes are held by pointer, so a returned reference stays valid while the list grows and ends
// only when that note is removed.
NotaFiscal& TNotasFiscais::Add() {
    FNotas.push_back(NovaNota());
    return *FNotas.back();
}

NotaFiscal& TNotasFiscais::Insert(int Index) {
    // Index may equal Count, which appends; Items accepts only positions below it.
    if (Index < 0 || Index > Count())
        throw EFisNFeException(QStringLiteral("Índice da lista fora dos limites (%1)").arg(Index));
    auto it = FNotas.insert(FNotas.begin() + Index, NovaNota());
    return **it;
}

NotaFiscal& TNotasFiscais::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EFisNFeException(QStringLiteral("Índice da lista fora dos limites (%1)").arg(Index));
    return *FNotas[static_cast<size_t>(Index)];
}

void TNotasFiscais::SetItem(int Index, const NotaFiscal& Value) {
    Items(Index).Assign(Value);
}

void TNotasFiscais::Delete(int Index) {
    // Called only for its range check, which throws before erase could get an invalid position.
    Items(Index);
    FNotas.erase(FNotas.begin() + Index);
}

// Compares addresses, not content: a copy of a note in the list gives -1.
int TNotasFiscais::IndexOf(const NotaFiscal& nota) const {
    for (size_t i = 0; i < FNotas.size(); ++i)
        if (FNotas[i].get() == &nota)
            return static_cast<int>(i);
    return -1;
}

void TNotasFiscais::GerarNFe() {
    for (auto& nota : FNotas)
        nota->GerarXML();
}

void TNotasFiscais::Assinar() {
    for (auto& nota : FNotas)
        nota->Assinar();
}

// The first invalid note throws, and those after it are not checked. VerificarAssinatura instead
// goes through all notes and gathers their messages.
void TNotasFiscais::Validar() {
    for (auto& nota : FNotas)
        nota->Validar();
}

bool TNotasFiscais::VerificarAssinatura(QString& Erros) {
    Erros.clear();
    // An empty list is a failure with its own message, so that "nothing loaded" is not taken for
    // "all signatures good".
    if (FNotas.empty()) {
        Erros =
            QStringLiteral("Nenhuma ") + FFisNFe.GetNomeModeloDFe() + QStringLiteral(" carregada");
        return false;
    }
    bool ok = true;
    for (auto& nota : FNotas)
        if (!nota->VerificarAssinatura()) {
            ok = false;
            Erros += nota->ErroValidacao() + kCRLF;
        }
    return ok;
}

bool TNotasFiscais::LoadFromFile(const QString& CaminhoArquivo, bool AGerarNFe) {
    // Comes before the file is read, so that the size check precedes loading the content into
    // memory.
    ConfereTamanhoArquivoDocumento(CaminhoArquivo);
    QFile arquivo(CaminhoArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EFisNFeException(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                   .arg(CaminhoArquivo, arquivo.errorString()));
    QByteArray texto = arquivo.readAll();
    if (texto.startsWith(kBOM))
        texto.remove(0, kBOM.size());
    if (FimDeclaracao(texto) < 0)
        texto.prepend(kDeclaracaoUtf8);
    // Only notes added by this call get the file name; those already in the list keep theirs.
    const int antes = Count();
    if (!LoadFromString(texto, AGerarNFe))
        return false;
    for (int i = antes; i < Count(); ++i)
        Items(i).SetNomeArq(CaminhoArquivo);
    return true;
}

bool TNotasFiscais::LoadFromStream(QIODevice& AStream, bool AGerarNFe) {
    // Reads from the start wherever the device stood, so a stream just written can be passed on
    // directly.
    AStream.seek(0);
    return LoadFromString(AStream.readAll(), AGerarNFe);
}

// Cuts the text into documents, each becoming a new note, until no "</NFe>" is left. Text without
// one adds nothing and gives false.
bool TNotasFiscais::LoadFromString(const QByteArray& AXMLString, bool AGerarNFe) {
    QByteArray bytes = AXMLString;
    if (bytes.startsWith(kBOM))
        bytes.remove(0, kBOM.size());
    QString texto = SemDeclaracao(Decodifica(bytes));

    const int antes = Count();
    const QString fimNFe = QStringLiteral("</NFe>");
    for (qsizetype p = texto.indexOf(fimNFe); p >= 0; p = texto.indexOf(fimNFe)) {
        QString abertura = QStringLiteral("<nfeProc");
        QString fechamento = QStringLiteral("</nfeProc>");
        qsizetype q = texto.indexOf(fechamento);
        if (q < 0) {
            abertura = QStringLiteral("<procNFe");
            fechamento = QStringLiteral("</procNFe>");
            q = texto.indexOf(fechamento);
        }
        qsizetype inicio = 0;
        qsizetype fim = 0;
        // Without a wrapper the note alone is cut out. In <lote><NFe>x</NFe><NFe>y</NFe></lote>
        // the first pass has p = 12, so fim = 18 and inicio = 6; the second starts at <NFe>y, and
        // the remaining </lote> ends the loop. With a wrapper, the whole of it is taken, so the
        // protocol stays with its note.
        if (q < 0) {
            inicio = texto.indexOf(QStringLiteral("<NFe"));
            fim = p + fimNFe.size();
        } else {
            inicio = texto.indexOf(QStringLiteral("<nfeProc"));
            if (inicio < 0)
                inicio = texto.indexOf(QStringLiteral("<procNFe"));
            fim = q + fechamento.size();
        }
        if (inicio < 0 || inicio > fim)
            inicio = 0;
        const QString documento = texto.mid(inicio, fim - inicio);
        // fim is past a closing tag, so the text gets shorter in each pass and the loop must end.
        texto = texto.mid(fim).trimmed();

        NotaFiscal& nota = Add();
        nota.LerXML(documento.toUtf8());
        // Replaces the loaded text with one written from the model; without it the note keeps the
        // text it was loaded with.
        if (AGerarNFe)
            nota.GerarXML();
    }
    // Only what this call added counts: notes loaded before are not a success.
    return Count() > antes;
}

bool TNotasFiscais::GravarXML(const QString& APathNomeArquivo) {
    // Everything after the last separator is the file name. "C:\out\" gives the folder "C:/out/"
    // and an empty name, so each note is named by its own key; an empty path also uses the folder
    // from the settings.
    QString caminho = APathNomeArquivo;
    caminho.replace(u'\\', u'/');
    const qsizetype barra = caminho.lastIndexOf(u'/');
    const QString nome = caminho.mid(barra + 1);
    const QString pasta = barra >= 0 ? caminho.left(barra + 1) : QString();
    bool resultado = true;
    // Stops at the first note that is not saved; the ones before it are already written. An empty
    // list gives true.
    for (auto& nota : FNotas) {
        resultado = nota->GravarXML(nome, pasta);
        if (!resultado)
            break;
    }
    return resultado;
}

namespace {

// Shared by the print methods below, so that a component without a report gives a clear exception
// instead of a null access. They pass no note to the report, whereas NotaFiscal hands over its own
// model.
TFisDFeDANFeReport& Relatorio(TFisNFe& componente) {
    TFisDFeDANFeReport* danfe = componente.DANFE();
    if (!danfe)
        throw EFisNFeException(QStringLiteral("Componente DANFE não associado."));
    return *danfe;
}

} // namespace

void TNotasFiscais::Imprimir() {
    Relatorio(FFisNFe).ImprimirDANFE();
}

void TNotasFiscais::ImprimirCancelado() {
    Relatorio(FFisNFe).ImprimirDANFECancelado();
}

void TNotasFiscais::ImprimirResumido() {
    Relatorio(FFisNFe).ImprimirDANFEResumido();
}

void TNotasFiscais::ImprimirPDF() {
    Relatorio(FFisNFe).ImprimirDANFEPDF();
}

void TNotasFiscais::ImprimirPDF(QIODevice& AStream) {
    Relatorio(FFisNFe).ImprimirDANFEPDF(AStream);
}

void TNotasFiscais::ImprimirResumidoPDF() {
    Relatorio(FFisNFe).ImprimirDANFEResumidoPDF();
}

void TNotasFiscais::ImprimirResumidoPDF(QIODevice& AStream) {
    Relatorio(FFisNFe).ImprimirDANFEResumidoPDF(AStream);
}

} // namespace velk
