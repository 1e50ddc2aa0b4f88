#pragma once
// Writer of the NF-e / NFC-e XML (models 55 and 65, layouts 2.00 to 4.00) from
// the document model TNFe. One builder per group of the layout, named after its
// tag; GerarXml assembles them in schema order. Field problems never stop a
// write: they become lines of ListaDeAlertas.
#include "UFisNFe.h"
#include "UFisNFeConversao.h"
#include "UFisValidacao.h"
#include "UFisXmlWriter.h"

#include <QString>
#include <memory>
#include <vector>

namespace velk {

using TFisXmlNodes = std::vector<std::unique_ptr<TFisXmlNode>>;

class TNFeXmlWriterOptions : public TFisXmlWriterOptions {
public:
    bool AjustarTagNro = false;
    bool GerarTagIPIparaNaoTributado = true;
    bool NormatizarMunicipios = false;
    TFisTagAssinatura GerarTagAssinatura = taSomenteSeAssinada;
    QString PathArquivoMunicipios;
    bool ValidarInscricoes = false;
    bool ValidarListaServicos = false;
    bool CamposFatObrigatorios = true;
    TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;
    TForcarGeracaoTag ForcarGerarTagRejeicao906 = fgtNunca;
};

class TNFeXmlWriter : public TFisXmlWriter {
public:
    // The model is not owned; it must outlive the writer.
    explicit TNFeXmlWriter(TNFe& AOwner);
    ~TNFeXmlWriter() override;

    // Writes the whole document of the bound model into Document(). True when
    // the tree was built; on an exception of a lookup or of the XML layer the
    // document is left empty and the exception goes on to the caller.
    bool GerarXml() override;
    // Access-key digits of infNFe.ID + "-nfe.xml".
    QString ObterNomeArquivo() const override;

    TNFe& NFe() const { return *FNFe; }
    TNFeXmlWriterOptions& Opcoes();

    int IdCSRT = 0;
    QString CSRT; // technical-responsible code: used for hashCSRT only, never written
    // Zone of the date-times with offset (dhEmi, dhSaiEnt, dhCont, dhRecbto).
    TTimeZoneConf TimeZoneConf;

protected:
    std::unique_ptr<TFisXmlWriterOptions> CriarOpcoes() override;

private:
    // --- frame ---------------------------------------------------------------------
    std::unique_ptr<TFisXmlNode> GerarInfNFe();
    std::unique_ptr<TFisXmlNode> GerarInfNFeSupl();
    void AjustarMunicipio(int& cMun, QString& xMun, QString& UF, int cPais);
    QString VersaoTexto() const;
    // Wall-clock date-time followed by the UTC offset that TimeZoneConf gives
    // for the issuer's state ("2024-05-01T10:00:00-03:00"); without the offset
    // when `comFuso` is false.
    QString DataHoraComFuso(double dataHora, bool comFuso = true) const;
    void AlertaOcorrencias(const QString& ID, const QString& TAG, const QString& Descricao,
                           int maximo);

    // --- identification, references and parties -------------------------------------
    std::unique_ptr<TFisXmlNode> GerarIde();
    TFisXmlNodes GerarNFref();
    std::unique_ptr<TFisXmlNode> GerarRefNFe(int Idx);
    std::unique_ptr<TFisXmlNode> GerarRefNF(int Idx);
    std::unique_ptr<TFisXmlNode> GerarRefNFP(int Idx);
    std::unique_ptr<TFisXmlNode> GerarRefCTe(int Idx);
    std::unique_ptr<TFisXmlNode> GerarRefECF(int Idx);
    std::unique_ptr<TFisXmlNode> GerarEmit();
    std::unique_ptr<TFisXmlNode> GerarEnderEmit();
    std::unique_ptr<TFisXmlNode> GerarAvulsa();
    std::unique_ptr<TFisXmlNode> GerarDest();
    std::unique_ptr<TFisXmlNode> GerarEnderDest(QString& UF);
    std::unique_ptr<TFisXmlNode> GerarRetirada();
    std::unique_ptr<TFisXmlNode> GerarEntrega();
    TFisXmlNodes GerarAutXML();
    std::unique_ptr<TFisXmlNode> GerarAgropecuario();
    TFisXmlNodes GerarDefensivo();

    // --- items, products and product groups -------------------------------------------
    TFisXmlNodes GerarDet();
    std::unique_ptr<TFisXmlNode> GerarProd(int Idx);
    TFisXmlNodes GerarNVE(int Idx);
    TFisXmlNodes GerarDI(int Idx);
    TFisXmlNodes GerarAdi(int Idx, int IdxDI);
    TFisXmlNodes GerarDetExport(int Idx);
    TFisXmlNodes GerarRastro(int Idx);
    std::unique_ptr<TFisXmlNode> GerarVeicProd(int Idx);
    TFisXmlNodes GerarMed(int Idx);
    TFisXmlNodes GerarArma(int Idx);
    std::unique_ptr<TFisXmlNode> GerarComb(int Idx);
    std::unique_ptr<TFisXmlNode> GerarCIDE(int Idx);
    std::unique_ptr<TFisXmlNode> GerarEncerrante(int Idx);
    TFisXmlNodes GerarOrigComb(int Idx);
    std::unique_ptr<TFisXmlNode> GerarICMSComb(int Idx);
    std::unique_ptr<TFisXmlNode> GerarICMSInter(int Idx);
    std::unique_ptr<TFisXmlNode> GerarICMSCons(int Idx);

    // --- tax head of an item and the ICMS group ----------------------------------------
    std::unique_ptr<TFisXmlNode> GerarImposto(int Idx);
    std::unique_ptr<TFisXmlNode> GerarICMS(int Idx);
    QString CSTParaGrupoICMS(TCSTIcms CST) const;
    int DeveGerarTagRejeicao938() const;
    int DeveGerarTagRejeicao906() const;

    // --- other item taxes and side groups ----------------------------------------------
    std::unique_ptr<TFisXmlNode> GerarIPI(int Idx);
    std::unique_ptr<TFisXmlNode> GerarII(int Idx);
    std::unique_ptr<TFisXmlNode> GerarPIS(int Idx);
    std::unique_ptr<TFisXmlNode> GerarPISST(int Idx);
    std::unique_ptr<TFisXmlNode> GerarCOFINS(int Idx);
    std::unique_ptr<TFisXmlNode> GerarCOFINSST(int Idx);
    std::unique_ptr<TFisXmlNode> GerarISSQN(int Idx);
    std::unique_ptr<TFisXmlNode> GerarICMSUFDest(int Idx);
    std::unique_ptr<TFisXmlNode> GerarObsItem(int Idx);
    std::unique_ptr<TFisXmlNode> GerarObsContItem(int Idx);
    std::unique_ptr<TFisXmlNode> GerarObsFiscoItem(int Idx);
    std::unique_ptr<TFisXmlNode> GerarImpostoDevol(int Idx);
    TFisXmlNodes GerarGCred(int Idx);

    // --- totals, charges and payment ---------------------------------------------------
    std::unique_ptr<TFisXmlNode> GerarTotal();
    std::unique_ptr<TFisXmlNode> GerarICMSTot();
    std::unique_ptr<TFisXmlNode> GerarISSQNtot();
    std::unique_ptr<TFisXmlNode> GerarRetTrib();
    std::unique_ptr<TFisXmlNode> GerarCobr();
    std::unique_ptr<TFisXmlNode> GerarFat();
    TFisXmlNodes GerarDup();
    TFisXmlNodes GerarPag();

    // --- transport, additional information and closing groups ---------------------------
    std::unique_ptr<TFisXmlNode> GerarTransp();
    std::unique_ptr<TFisXmlNode> GerarTransporta();
    std::unique_ptr<TFisXmlNode> GerarRetTransp();
    std::unique_ptr<TFisXmlNode> GerarVeicTransp();
    TFisXmlNodes GerarReboque();
    TFisXmlNodes GerarVol();
    TFisXmlNodes GerarLacres(int Idx);
    std::unique_ptr<TFisXmlNode> GerarInfIntermed();
    std::unique_ptr<TFisXmlNode> GerarInfAdic();
    TFisXmlNodes GerarObsCont();
    TFisXmlNodes GerarObsFisco();
    TFisXmlNodes GerarProcRef();
    std::unique_ptr<TFisXmlNode> GerarExporta();
    std::unique_ptr<TFisXmlNode> GerarCompra();
    std::unique_ptr<TFisXmlNode> GerarCana();
    TFisXmlNodes GerarForDia();
    TFisXmlNodes GerarDeduc();
    std::unique_ptr<TFisXmlNode> GerarInfRespTec();
    std::unique_ptr<TFisXmlNode> GerarProtNFe();

    TNFe* FNFe;
    QString FpChaveNFe;
    bool FpUsar_tcDe4 = false;
    TFisTipoCampo FormatoValor4ou2 = tcDe2;
    TFisTipoCampo FormatoValor10ou4 = tcDe10;
    TFisTipoCampo FormatoAliq4ou2 = tcDe4;
    bool FpGerarGrupoIBSCBSTot = false;
};

} // namespace velk
