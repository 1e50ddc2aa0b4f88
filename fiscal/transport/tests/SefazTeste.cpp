#include "SefazTeste.h"

namespace velk::teste {

OpcoesCertificado CertificadoDaLoja() {
    OpcoesCertificado opcoes;
    opcoes.cnpj = QStringLiteral("11222333000181");
    opcoes.razaoSocial = QStringLiteral("MERCADINHO BOM PRECO LTDA");
    return opcoes;
}

AmbienteSefaz::AmbienteSefaz(const OpcoesCertificado& opcoes)
    : certificado(ac.emiteA1(opcoes)), sefaz(ac) {
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.Geral().SetModeloDF(moNFCe);
    c.Geral().SetVersaoDF(ve400);
    c.Geral().SetSSLCryptLib(cryOpenSSL);
    c.Geral().SetSSLHttpLib(httpWinHttp);
    c.Geral().SetSSLXmlSignLib(xsLibXml2);
    c.Geral().SetIdCSC(QStringLiteral("000001"));
    c.Geral().SetCSC(QStringLiteral("CSC-DE-TESTE-0123456789"));
    c.WebServices().SetUF(QStringLiteral("SP"));
    c.WebServices().SetAmbiente(taHomologacao);
    c.WebServices().SetParams(sefaz.TabelaServicos());
    // The stand-in on 127.0.0.1 answers at once; the limit only has to outlast
    // a loaded or instrumented run (5 s did not always). Tests of the time-out
    // itself set their own.
    c.WebServices().SetTimeOut(30000);
    c.Certificados().SetSenha(kSenhaLoja.toUtf8());
    c.Certificados().SetDadosPFX(certificado.pkcs12(kSenhaLoja));
    c.Arquivos().SetPathSalvar(pasta.filePath(QStringLiteral("docs")));
    c.Arquivos().SetPathSchemas(QStringLiteral(VELK_SCHEMAS_DIR));
    nfe.SSL().SetArquivoCA(sefaz.caminhoAc());
    nfe.SetOnGerarLog([this](const QString& linha, bool&) { log << linha; });
    nfe.SetOnStatusChange([this](QObject*) { estados.push_back(nfe.Status()); });
}

QString AmbienteSefaz::PastaSalvar() const {
    return pasta.filePath(QStringLiteral("docs")) + u'/';
}

} // namespace velk::teste
