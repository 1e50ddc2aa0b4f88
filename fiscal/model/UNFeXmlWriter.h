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
    // Whether GerarXml writes the Signature of the model as it now stands.
    bool EscreveAssinatura();
    // Ends the NFe root of a Document() that holds only its infNFe as GerarXml
    // ends it: the supplement and the model's Signature, with their alerts.
    void GerarInfNFeSuplEAssinatura();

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

    // --- tax-reform groups of an item (UNFeXmlWriterIBSCBS.cpp) ------------------------
    std::unique_ptr<TFisXmlNode> GerarIS(const TgIS& IS);
    std::unique_ptr<TFisXmlNode> GerarIBSCBS(const TIBSCBS& IBSCBS);
    std::unique_ptr<TFisXmlNode> GerarGIBSCBS(const TgIBSCBS& g);
    std::unique_ptr<TFisXmlNode> GerarGIBSUF(const TgIBSUF& g);
    std::unique_ptr<TFisXmlNode> GerarGIBSMun(const TgIBSMun& g);
    std::unique_ptr<TFisXmlNode> GerarGCBS(const TgCBS& g);
    std::unique_ptr<TFisXmlNode> GerarGDif(const TgDif& g);
    std::unique_ptr<TFisXmlNode> GerarGDevTrib(const TgDevTrib& g);
    std::unique_ptr<TFisXmlNode> GerarGRed(const TgRed& g);
    std::unique_ptr<TFisXmlNode> GerarGTribRegular(const TgTribRegular& g);
    std::unique_ptr<TFisXmlNode> GerarGTribCompraGov(const TgTribCompraGov& g);
    std::unique_ptr<TFisXmlNode> GerarGALCZFMCBS(const TgALCZFMCBS& g);
    std::unique_ptr<TFisXmlNode> GerarGIBSCBSMono(const TgIBSCBSMono& g);
    std::unique_ptr<TFisXmlNode> GerarGMonoPadrao(const TgMonoPadrao& g);
    std::unique_ptr<TFisXmlNode> GerarGMonoReten(const TgMonoReten& g);
    std::unique_ptr<TFisXmlNode> GerarGMonoRet(const TgMonoRet& g);
    std::unique_ptr<TFisXmlNode> GerarGMonoDif(const TgMonoDif& g);
    std::unique_ptr<TFisXmlNode> GerarGTransfCred(const TgTransfCred& g);
    std::unique_ptr<TFisXmlNode> GerarGAjusteCompet(const TgAjusteCompet& g);
    std::unique_ptr<TFisXmlNode> GerarGEstornoCred(const TgEstornoCred& g);
    std::unique_ptr<TFisXmlNode> GerarGCredPresOper(const TgCredPresOper& g);
    // gIBSCredPres or gCBSCredPres, by `grupo`.
    std::unique_ptr<TFisXmlNode> GerarGCredPres(const TgIBSCBSCredPres& g, const QString& grupo);
    std::unique_ptr<TFisXmlNode> GerarGCredPresIBSZFM(const TCredPresIBSZFM& g);
    std::unique_ptr<TFisXmlNode> GerarDFeReferenciado(const TDFeReferenciado& ref);
    std::unique_ptr<TFisXmlNode>
    GerarParcelaIBSCBS(const QString& grupo, const char* IDAliquota, const char* tagAliquota,
                       double aliquota, const TgDif& gDif, const TgDevTrib& gDevTrib,
                       const TgRed& gRed, std::unique_ptr<TFisXmlNode> extra, const char* IDValor,
                       const char* tagValor, double valor);
    std::unique_ptr<TFisXmlNode> GerarMonoRetencao(const QString& grupo, const QString& s,
                                                   double qBC, double adRemIBS, double vIBS,
                                                   double adRemCBS, double vCBS);
    std::unique_ptr<TFisXmlNode> CampoAliquota(const QString& ID, const QString& TAG, double valor,
                                               int16_t ocorrencia = 1);
    std::unique_ptr<TFisXmlNode> CampoValor(const QString& ID, const QString& TAG, double valor,
                                            int16_t ocorrencia = 1);
    // A government purchase: both its entity and its operation are set.
    bool CompraGovernamental() const;

    // --- tax-reform groups of the document (UNFeXmlWriterIBSCBS.cpp) ---------------------
    std::unique_ptr<TFisXmlNode> GerarGCompraGov();
    std::unique_ptr<TFisXmlNode> GerarGPagAntecipado();
    std::unique_ptr<TFisXmlNode> GerarISTot();
    std::unique_ptr<TFisXmlNode> GerarIBSCBSTot();
    std::unique_ptr<TFisXmlNode> GerarGIBSTot(const TgIBSTot& g);
    std::unique_ptr<TFisXmlNode> GerarGIBSUFTot(const TgIBSUFTot& g);
    std::unique_ptr<TFisXmlNode> GerarGIBSMunTot(const TgIBSMunTot& g);
    std::unique_ptr<TFisXmlNode> GerarGCBSTot(const TgCBSTot& g);
    std::unique_ptr<TFisXmlNode> GerarGMonoTot(const TgMono& g);
    std::unique_ptr<TFisXmlNode> GerarGEstornoCredTot(const TgEstornoCred& g);

    TNFe* FNFe;
    QString FpChaveNFe;
    bool FpUsar_tcDe4 = false;
    TFisTipoCampo FormatoValor4ou2 = tcDe2;
    TFisTipoCampo FormatoValor10ou4 = tcDe10;
    TFisTipoCampo FormatoAliq4ou2 = tcDe4;
    bool FpGerarGrupoIBSCBSTot = false;
};

} // namespace velk
