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

using TFisXmlNodes = std::vector<TFisXmlElemento>;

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
    TFisXmlElemento GerarInfNFe();
    TFisXmlElemento GerarInfNFeSupl();
    void AjustarMunicipio(int& cMun, QString& xMun, QString& UF, int cPais);
    QString VersaoTexto() const;
    // Wall-clock date-time followed by the UTC offset that TimeZoneConf gives
    // for the issuer's state ("2024-05-01T10:00:00-03:00"); without the offset
    // when `comFuso` is false.
    QString DataHoraComFuso(double dataHora, bool comFuso = true) const;
    void AlertaOcorrencias(const QString& ID, const QString& TAG, const QString& Descricao,
                           int maximo);

    // --- identification, references and parties -------------------------------------
    TFisXmlElemento GerarIde();
    TFisXmlNodes GerarNFref();
    TFisXmlElemento GerarRefNFe(int Idx);
    TFisXmlElemento GerarRefNF(int Idx);
    TFisXmlElemento GerarRefNFP(int Idx);
    TFisXmlElemento GerarRefCTe(int Idx);
    TFisXmlElemento GerarRefECF(int Idx);
    TFisXmlElemento GerarEmit();
    TFisXmlElemento GerarEnderEmit();
    TFisXmlElemento GerarAvulsa();
    TFisXmlElemento GerarDest();
    TFisXmlElemento GerarEnderDest(QString& UF);
    TFisXmlElemento GerarRetirada();
    TFisXmlElemento GerarEntrega();
    TFisXmlNodes GerarAutXML();
    TFisXmlElemento GerarAgropecuario();
    TFisXmlNodes GerarDefensivo();

    // --- items, products and product groups -------------------------------------------
    TFisXmlNodes GerarDet();
    TFisXmlElemento GerarProd(int Idx);
    TFisXmlNodes GerarNVE(int Idx);
    TFisXmlNodes GerarDI(int Idx);
    TFisXmlNodes GerarAdi(int Idx, int IdxDI);
    TFisXmlNodes GerarDetExport(int Idx);
    TFisXmlNodes GerarRastro(int Idx);
    TFisXmlElemento GerarVeicProd(int Idx);
    TFisXmlNodes GerarMed(int Idx);
    TFisXmlNodes GerarArma(int Idx);
    TFisXmlElemento GerarComb(int Idx);
    TFisXmlElemento GerarCIDE(int Idx);
    TFisXmlElemento GerarEncerrante(int Idx);
    TFisXmlNodes GerarOrigComb(int Idx);
    TFisXmlElemento GerarICMSComb(int Idx);
    TFisXmlElemento GerarICMSInter(int Idx);
    TFisXmlElemento GerarICMSCons(int Idx);

    // --- tax head of an item and the ICMS group ----------------------------------------
    TFisXmlElemento GerarImposto(int Idx);
    TFisXmlElemento GerarICMS(int Idx);
    QString CSTParaGrupoICMS(TCSTIcms CST) const;
    int DeveGerarTagRejeicao938() const;
    int DeveGerarTagRejeicao906() const;

    // --- other item taxes and side groups ----------------------------------------------
    TFisXmlElemento GerarIPI(int Idx);
    TFisXmlElemento GerarII(int Idx);
    TFisXmlElemento GerarPIS(int Idx);
    TFisXmlElemento GerarPISST(int Idx);
    TFisXmlElemento GerarCOFINS(int Idx);
    TFisXmlElemento GerarCOFINSST(int Idx);
    TFisXmlElemento GerarISSQN(int Idx);
    TFisXmlElemento GerarICMSUFDest(int Idx);
    TFisXmlElemento GerarObsItem(int Idx);
    TFisXmlElemento GerarObsContItem(int Idx);
    TFisXmlElemento GerarObsFiscoItem(int Idx);
    TFisXmlElemento GerarImpostoDevol(int Idx);
    TFisXmlNodes GerarGCred(int Idx);

    // --- totals, charges and payment ---------------------------------------------------
    TFisXmlElemento GerarTotal();
    TFisXmlElemento GerarICMSTot();
    TFisXmlElemento GerarISSQNtot();
    TFisXmlElemento GerarRetTrib();
    TFisXmlElemento GerarCobr();
    TFisXmlElemento GerarFat();
    TFisXmlNodes GerarDup();
    TFisXmlNodes GerarPag();

    // --- transport, additional information and closing groups ---------------------------
    TFisXmlElemento GerarTransp();
    TFisXmlElemento GerarTransporta();
    TFisXmlElemento GerarRetTransp();
    TFisXmlElemento GerarVeicTransp();
    TFisXmlNodes GerarReboque();
    TFisXmlNodes GerarVol();
    TFisXmlNodes GerarLacres(int Idx);
    TFisXmlElemento GerarInfIntermed();
    TFisXmlElemento GerarInfAdic();
    TFisXmlNodes GerarObsCont();
    TFisXmlNodes GerarObsFisco();
    TFisXmlNodes GerarProcRef();
    TFisXmlElemento GerarExporta();
    TFisXmlElemento GerarCompra();
    TFisXmlElemento GerarCana();
    TFisXmlNodes GerarForDia();
    TFisXmlNodes GerarDeduc();
    TFisXmlElemento GerarInfRespTec();
    TFisXmlElemento GerarProtNFe();

    // --- tax-reform groups of an item (UNFeXmlWriterIBSCBS.cpp) ------------------------
    TFisXmlElemento GerarIS(const TgIS& IS);
    TFisXmlElemento GerarIBSCBS(const TIBSCBS& IBSCBS);
    TFisXmlElemento GerarGIBSCBS(const TgIBSCBS& g);
    TFisXmlElemento GerarGIBSUF(const TgIBSUF& g);
    TFisXmlElemento GerarGIBSMun(const TgIBSMun& g);
    TFisXmlElemento GerarGCBS(const TgCBS& g);
    TFisXmlElemento GerarGDif(const TgDif& g);
    TFisXmlElemento GerarGDevTrib(const TgDevTrib& g);
    TFisXmlElemento GerarGRed(const TgRed& g);
    TFisXmlElemento GerarGTribRegular(const TgTribRegular& g);
    TFisXmlElemento GerarGTribCompraGov(const TgTribCompraGov& g);
    TFisXmlElemento GerarGALCZFMCBS(const TgALCZFMCBS& g);
    TFisXmlElemento GerarGIBSCBSMono(const TgIBSCBSMono& g);
    TFisXmlElemento GerarGMonoPadrao(const TgMonoPadrao& g);
    TFisXmlElemento GerarGMonoReten(const TgMonoReten& g);
    TFisXmlElemento GerarGMonoRet(const TgMonoRet& g);
    TFisXmlElemento GerarGMonoDif(const TgMonoDif& g);
    TFisXmlElemento GerarGTransfCred(const TgTransfCred& g);
    TFisXmlElemento GerarGAjusteCompet(const TgAjusteCompet& g);
    TFisXmlElemento GerarGEstornoCred(const TgEstornoCred& g);
    TFisXmlElemento GerarGCredPresOper(const TgCredPresOper& g);
    // gIBSCredPres or gCBSCredPres, by `grupo`.
    TFisXmlElemento GerarGCredPres(const TgIBSCBSCredPres& g, const QString& grupo);
    TFisXmlElemento GerarGCredPresIBSZFM(const TCredPresIBSZFM& g);
    TFisXmlElemento GerarDFeReferenciado(const TDFeReferenciado& ref);
    TFisXmlElemento GerarParcelaIBSCBS(const QString& grupo, const char* IDAliquota,
                                       const char* tagAliquota, double aliquota, const TgDif& gDif,
                                       const TgDevTrib& gDevTrib, const TgRed& gRed,
                                       TFisXmlElemento extra, const char* IDValor,
                                       const char* tagValor, double valor);
    TFisXmlElemento GerarMonoRetencao(const QString& grupo, const QString& s, double qBC,
                                      double adRemIBS, double vIBS, double adRemCBS, double vCBS);
    TFisXmlElemento CampoAliquota(const QString& ID, const QString& TAG, double valor,
                                  int16_t ocorrencia = 1);
    TFisXmlElemento CampoValor(const QString& ID, const QString& TAG, double valor,
                               int16_t ocorrencia = 1);
    // A government purchase: both its entity and its operation are set.
    bool CompraGovernamental() const;

    // --- tax-reform groups of the document (UNFeXmlWriterIBSCBS.cpp) ---------------------
    TFisXmlElemento GerarGCompraGov();
    TFisXmlElemento GerarGPagAntecipado();
    TFisXmlElemento GerarISTot();
    TFisXmlElemento GerarIBSCBSTot();
    TFisXmlElemento GerarGIBSTot(const TgIBSTot& g);
    TFisXmlElemento GerarGIBSUFTot(const TgIBSUFTot& g);
    TFisXmlElemento GerarGIBSMunTot(const TgIBSMunTot& g);
    TFisXmlElemento GerarGCBSTot(const TgCBSTot& g);
    TFisXmlElemento GerarGMonoTot(const TgMono& g);
    TFisXmlElemento GerarGEstornoCredTot(const TgEstornoCred& g);

    TNFe* FNFe;
    QString FpChaveNFe;
    bool FpUsar_tcDe4 = false;
    TFisTipoCampo FormatoValor4ou2 = tcDe2;
    TFisTipoCampo FormatoValor10ou4 = tcDe10;
    TFisTipoCampo FormatoAliq4ou2 = tcDe4;
    bool FpGerarGrupoIBSCBSTot = false;
    // Products without barcode are declared "SEM GTIN": set once per write by
    // GerarDet (the issue date's conversion reads the zone rules each time).
    bool FpSemGTIN = false;
};

} // namespace velk
