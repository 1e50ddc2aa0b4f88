#include "UAutorizacaoXml.h"

#include "UCaminhos.h"
#include "UFisCampo.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"

#include <QFileInfo>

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
