/*
 * Finds the XML file of an NFC-e by sale date, company and key, reads its protocol, and settles a
 * sale's key by consulting the authority and storing the answer. The functions share the notes
 * list of the component they are given: the loader fills it, and the readers look at its first
 * note. LiquidaChavePorConsulta ties them together: it loads the stored file, runs the
 * consultation, then takes the document back from the list with the protocol in it.
 * ConfiguraArquivosNFCe sets the folder the loader searches, so it has to run on the component
 * before a load.
 */
#include "UAutorizacaoXml.h"

#include "UCaminhos.h"
#include "UDM.h"
#include "UFimVenda.h"
#include "UFisCampo.h"
#include "UFisChaveAcesso.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"

#include <QFileInfo>
#include <QSqlDatabase>

void ConfiguraArquivosNFCe(velk::TFisNFe& nfce, const QString& pastaTransmitidas) {
    auto& arquivos = nfce.Configuracoes().Arquivos();
    arquivos.SetSepararPorCNPJ(true);
    arquivos.SetEmissaoPathNFe(true);
    arquivos.SetSepararPorMes(true);
    arquivos.SetPathNFe(pastaTransmitidas);
}

bool CarregaNFCeAutorizada(velk::TFisNFe& nfce, const QDate& dataVenda, const QString& cnpj,
                           const QString& chave) {
    const QString arquivo =
        velk::MapeiaCaminho(nfce.Configuracoes().Arquivos().GetPathNFe(
                                QDateTime(dataVenda, QTime(0, 0)), cnpj, QString(), 65) +
                            u'/' + chave.trimmed() + QStringLiteral("-nfe.xml"));
    // A missing file leaves the notes list as it was, so a caller that needs it empty must clear
    // it first.
    if (!QFileInfo::exists(arquivo))
        return false;
    nfce.NotasFiscais().Clear();
    nfce.NotasFiscais().LoadFromFile(arquivo, false);
    return true;
}

std::optional<TAutorizacaoNFCe> LeAutorizacaoNFCe(velk::TFisNFe& nfce, const QDate& dataVenda,
                                                  const QString& cnpj, const QString& chave) {
    if (!CarregaNFCeAutorizada(nfce, dataVenda, cnpj, chave))
        return std::nullopt;
    const auto& proc = nfce.NotasFiscais().Items(0).NFe().procNFe;
    return TAutorizacaoNFCe{velk::DiasParaDataHora(proc.dhRecbto), proc.chNFe};
}

QByteArray XMLAutorizadoCarregado(velk::TFisNFe& nfce, const QString& chave) {
    if (nfce.NotasFiscais().Count() == 0)
        return {};
    velk::NotaFiscal& nota = nfce.NotasFiscais().Items(0);
    // A file that is signed but has no protocol yet gives an empty result, as does a note of
    // another key.
    if (nota.NumID() != velk::SomenteChave(chave) || !nota.XMLOriginal().contains("<protNFe"))
        return {};
    return nota.XMLOriginal();
}

TConsultaChaveVenda LiquidaChavePorConsulta(velk::TFisNFe& nfce, const QSqlDatabase& db,
                                            int CodVenda, const QString& chave,
                                            const QList<QDate>& datas) {
    const QString digitos = velk::SomenteChave(chave);
    nfce.NotasFiscais().Clear();
    // Without the file the sale is still looked up and its protocol stored.
    try {
        bool achado = false;
        // The assignment inside the condition ends the search at the first folder that has the
        // file; invalid dates are skipped.
        for (const QDate& d : datas)
            if (d.isValid() && (achado = CarregaNFCeAutorizada(nfce, d, CNPJEmitente, digitos)))
                break;
        if (!achado)
            GravaLog(QStringLiteral("Consulta de NFC-e: XML assinado da venda %1 não encontrado "
                                    "(chave %2)")
                         .arg(CodVenda)
                         .arg(digitos));
        else if (nfce.NotasFiscais().Items(0).NumID() != digitos)
            nfce.NotasFiscais().Clear();
    } catch (const std::exception& e) {
        // A failed load may leave a note behind, and the answer must not be joined to it.
        nfce.NotasFiscais().Clear();
        GravaLog(
            QStringLiteral("Consulta de NFC-e: XML assinado da venda %1 não lido (chave %2): %3")
                .arg(CodVenda)
                .arg(digitos)
                .arg(QString::fromUtf8(e.what())));
    }
    velk::TNFeConsulta& consulta = nfce.WebServices().Consulta();
    consulta.SetNFeChave(digitos);
    consulta.Executar();
    TConsultaChaveVenda r;
    r.cStat = consulta.cStat();
    const TSituacaoNFCe situacao = SituacaoDaConsulta(r.cStat);
    if (situacao == TSituacaoNFCe::Autorizada) {
        const QByteArray xml = XMLAutorizadoCarregado(nfce, digitos);
        if (!xml.isEmpty()) {
            try {
                // The file is a second copy: when it cannot be written, the protocol and the XML
                // still go to the database below.
                nfce.NotasFiscais().Items(0).GravarXML();
            } catch (const std::exception& e) {
                GravaLog(
                    QStringLiteral("Consulta de NFC-e: XML autorizado da venda %1 não gravado: %2")
                        .arg(CodVenda)
                        .arg(QString::fromUtf8(e.what())));
            }
        }
        GravaSituacaoConsultada(db, CodVenda, consulta, false, xml);
        r.Autorizada = true;
        r.ComXML = !xml.isEmpty();
    } else if (situacao == TSituacaoNFCe::Cancelada) {
        GravaSituacaoConsultada(db, CodVenda, consulta, true);
        r.Cancelada = true;
    }
    // For other answers only cStat is filled and the sale's row stays as it was.
    return r;
}
