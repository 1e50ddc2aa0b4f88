/*
 * Fetches documents from the distribution service and files them. The caller's fields go unchanged
 * into a TDistDFeInt request; the parsed answer is then walked in order, and GravarDocumento gives
 * each document with content a name and folder. The names collect in ListaArqs, with the last one
 * in NomeArq. Clear empties these results but leaves the query fields alone.
 */
#include "UFisNFeWSDistribuicao.h"

#include "UFisNFeComponente.h"
#include "UFisNFeConversao.h"
#include "UFisNFeServicos.h"
#include "UFisNomeArquivo.h"
#include "URelogio.h"

namespace velk {

namespace {

QString DataHoraLog(const QDateTime& data) {
    return data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

} // namespace

TDistribuicaoDFe::TDistribuicaoDFe(TFisNFe* AOwner) : TNFeWebService(AOwner) {
    FPBodyElement = QStringLiteral("nfeDistDFeInteresse");
    TDistribuicaoDFe::Clear();
}

TDistribuicaoDFe::~TDistribuicaoDFe() = default;

void TDistribuicaoDFe::Clear() {
    TNFeWebService::Clear();
    FPStatus = stDistDFeInt;
    FPLayout = LayDistDFeInt;
    FPArqEnv = QStringLiteral("con-dist-dfe");
    FPArqResp = QStringLiteral("dist-dfe");
    FNomeArq.clear();
    // List and answer are replaced, not emptied, so references handed out by ListaArqs() and
    // retDistDFeInt() end here.
    FListaArqs = std::make_unique<QStringList>();
    FretDistDFeInt = std::make_unique<TRetDistDFeInt>(QStringLiteral("NFe"));
}

void TDistribuicaoDFe::PrepararServico() {
    TNFeWebService::PrepararServico();
    // The national service takes no SOAP header in any layout.
    FPHeaderElement.clear();
}

void TDistribuicaoDFe::DefinirURL() {
    // The authoriser is fixed to "AN", whatever the state of the settings; only the document model
    // comes from the key.
    DefinirURLDe(ModeloDaChave(chNFe), QStringLiteral("AN"));
}

void TDistribuicaoDFe::DefinirServicoEAction() {
    FPServico = ObterNameSpaceWsdl() + QStringLiteral("NFeDistribuicaoDFe");
    FPSoapAction = FPServico + QStringLiteral("/nfeDistDFeInteresse");
}

void TDistribuicaoDFe::DefinirDadosMsg() {
    TDistDFeInt pedido(FisNFe().GetNameSpaceURI(), QStringLiteral("nfeDadosMsg"),
                       QStringLiteral("consChNFe"), QStringLiteral("chNFe"), true);
    pedido.Versao = FPVersaoServico;
    pedido.tpAmb = ConfiguracoesNFe().WebServices().Ambiente();
    pedido.cUFAutor = cUFAutor;
    pedido.CNPJCPF = CNPJCPF;
    pedido.ultNSU = ultNSU;
    pedido.NSU = NSU;
    pedido.Chave = chNFe;
    FPDadosMsg = pedido.GerarXML().toUtf8();
}

bool TDistribuicaoDFe::TratarResposta() {
    LerRetWS({QStringLiteral("nfeDistDFeInteresseResult"), QStringLiteral("nfeResultMsg")});
    VerificarRetornoVazio();
    FretDistDFeInt->XmlRetorno = FPRetWS;
    FretDistDFeInt->LerXml();
    FPMsg = FretDistDFeInt->xMotivo;
    // Documents are filed before the status is judged, so whatever the answer carries is kept even
    // when the method returns false. Entries without XML are passed over.
    for (int i = 0; i < FretDistDFeInt->docZip.Count(); ++i)
        if (!FretDistDFeInt->docZip[i].XML.isEmpty())
            GravarDocumento(FretDistDFeInt->docZip[i]);
    return FretDistDFeInt->cStat == 137 || FretDistDFeInt->cStat == 138;
}

// Works in two steps: the schema picks the name, then the settings pick the folder. A document
// with no schema, or with one not listed here, returns early and gets no name, list entry or file.
void TDistribuicaoDFe::GravarDocumento(TdocZipCollectionItem& item) {
    if (!item.schema)
        return;
    bool evento = false;
    QString nome;
    switch (*item.schema) {
    case schresNFe:
        nome = SoLetrasEDigitos(item.chDFe) + QStringLiteral("-resNFe.xml");
        break;
    case schresEvento:
        evento = true;
        // The name joins the type code, the digits of the key and the sequence padded to two
        // digits: code 110111 with sequence 1 gives "110111", the key, "01" and the suffix.
        // Without the sequence, two events of one type on one key would share a name.
        nome = SoLetrasEDigitos(TipoEventoParaCodigo(item.tpEvento) + SoDigitos(item.chDFe) +
                                QString::asprintf("%.2d", item.nSeqEvento)) +
               QStringLiteral("-resEventoNFe.xml");
        break;
    case schprocNFe:
        nome = SoLetrasEDigitos(item.chDFe) + QStringLiteral("-nfe.xml");
        break;
    case schprocEventoNFe:
        evento = true;
        nome = SoDigitos(item.Id) + QStringLiteral("-procEventoNFe.xml");
        break;
    default:
        return;
    }

    TArquivosConfNFe& arquivos = ConfiguracoesNFe().Arquivos();
    // The issue date chooses the folder only if the settings ask for it and the document has a
    // valid one; otherwise the current time does.
    const QDateTime data = arquivos.EmissaoPathNFe() && item.dhEmi.isValid() ? item.dhEmi : Agora();
    const QString pasta =
        evento
            ? arquivos.GetPathDownloadEvento(item.tpEvento, item.xNome, item.CNPJCPF, item.IE, data)
            : arquivos.GetPathDownload(item.xNome, item.CNPJCPF, item.IE, data);
    // The name is recorded before the settings are asked, so NomeArq and ListaArqs can hold names
    // of files that were not written.
    item.NomeArq = pasta + u'/' + nome;
    FNomeArq = item.NomeArq;
    FListaArqs->append(item.NomeArq);
    // An event needs both switches on, a document only the first.
    if (arquivos.Salvar() && (!evento || arquivos.SalvarEvento()))
        FPDFeOwner->Gravar(item.NomeArq, item.XML, {}, true);
}

QString TDistribuicaoDFe::MontarMsgLog() {
    const TRetDistDFeInt& r = *FretDistDFeInt;
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\n"
                          "Status Código: %4 \r\nStatus Descrição: %5 \r\nResposta: %6 \r\n"
                          "Último NSU: %7 \r\nMáximo NSU: %8 \r\n")
        .arg(r.versao, TipoAmbienteParaTexto(r.tpAmb), r.verAplic, QString::number(r.cStat),
             r.xMotivo, DataHoraLog(r.dhResp), r.ultNSU, r.maxNSU);
}

QString TDistribuicaoDFe::MontarMsgErro(const std::exception&) {
    return QStringLiteral(
        "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.");
}

} // namespace velk
