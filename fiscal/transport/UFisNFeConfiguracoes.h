#pragma once
// Settings of the fiscal component in one tree: general options, web services
// and environment, certificate, files and folders, technical responsible.
// Setters of what the signing and transport facade uses pass the value on to
// it at once, so the facade always holds the current setting. The tree also
// builds the folders where XML files go and is saved to and read from an INI.
#include "UFisConversaoEvento.h"
#include "UFisConversaoGeral.h"
#include "UFisDFeSSL.h"
#include "UFisNFeConversao.h"
#include "UFisValidacao.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace velk {

class TDFeSSL;
class TFisDFe;
class TIniFile;
class TConfiguracoes;

// Base of the groups: the tree they belong to.
class TGrupoConf {
public:
    explicit TGrupoConf(TConfiguracoes& AOwner) : FConfiguracoes(AOwner) {}
    virtual ~TGrupoConf() = default;
    TGrupoConf(const TGrupoConf&) = delete;
    TGrupoConf& operator=(const TGrupoConf&) = delete;

protected:
    // The owner component's facade, or none for settings without component.
    TDFeSSL* SSL() const;

    TConfiguracoes& FConfiguracoes;
};

class TGeralConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    TSSLLib SSLLib() const { return FSSLLib; }
    void SetSSLLib(TSSLLib valor);
    TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
    void SetSSLCryptLib(TSSLCryptLib valor);
    TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
    void SetSSLHttpLib(TSSLHttpLib valor);
    TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
    void SetSSLXmlSignLib(TSSLXmlSignLib valor);

    TFisTipoEmissao FormaEmissao() const { return FFormaEmissao; }
    void SetFormaEmissao(TFisTipoEmissao valor) { FFormaEmissao = valor; }
    int FormaEmissaoCodigo() const;
    bool Salvar() const { return FSalvar; }
    void SetSalvar(bool valor) { FSalvar = valor; }
    bool ExibirErroSchema() const { return FExibirErroSchema; }
    void SetExibirErroSchema(bool valor) { FExibirErroSchema = valor; }
    // The stored template when it holds one of the markers, else the default.
    QString FormatoAlerta() const;
    void SetFormatoAlerta(const QString& valor) { FFormatoAlerta = valor; }
    bool RetirarAcentos() const { return FRetirarAcentos; }
    void SetRetirarAcentos(bool valor) { FRetirarAcentos = valor; }
    bool RetirarEspacos() const { return FRetirarEspacos; }
    void SetRetirarEspacos(bool valor) { FRetirarEspacos = valor; }
    bool IdentarXML() const { return FIdentarXML; }
    void SetIdentarXML(bool valor) { FIdentarXML = valor; }
    bool ValidarDigest() const { return FValidarDigest; }
    void SetValidarDigest(bool valor) { FValidarDigest = valor; }

    virtual void Assign(const TGeralConf& Source);
    virtual void GravarIni(TIniFile& AIni) const;
    virtual void LerIni(const TIniFile& AIni);

private:
    void AjustarSSLLib();

    TSSLLib FSSLLib = libNone;
    TSSLCryptLib FSSLCryptLib = cryNone;
    TSSLHttpLib FSSLHttpLib = httpNone;
    TSSLXmlSignLib FSSLXmlSignLib = xsNone;
    bool FAplicandoSSLLib = false;
    TFisTipoEmissao FFormaEmissao = teNormal;
    bool FSalvar = true;
    bool FExibirErroSchema = true;
    QString FFormatoAlerta;
    bool FRetirarAcentos = true;
    bool FRetirarEspacos = true;
    bool FIdentarXML = false;
    bool FValidarDigest = true;
};

class TGeralConfNFe : public TGeralConf {
public:
    using TGeralConf::TGeralConf;

    TpcnModeloDF ModeloDF() const { return FModeloDF; }
    void SetModeloDF(TpcnModeloDF valor);
    int ModeloDFCodigo() const { return FModeloDFCodigo; }
    TpcnVersaoDF VersaoDF() const { return FVersaoDF; }
    void SetVersaoDF(TpcnVersaoDF valor) { FVersaoDF = valor; }
    bool AtualizarXMLCancelado() const { return FAtualizarXMLCancelado; }
    void SetAtualizarXMLCancelado(bool valor) { FAtualizarXMLCancelado = valor; }
    // Six digits ("000012"); a value that is no number becomes "000000".
    const QString& IdCSC() const { return FIdCSC; }
    void SetIdCSC(const QString& valor);
    // The consumer security code: a secret of the company, never logged.
    const QString& CSC() const { return FCSC; }
    void SetCSC(const QString& valor);
    TpcnVersaoQrCode VersaoQRCode() const { return FVersaoQRCode; }
    void SetVersaoQRCode(TpcnVersaoQrCode valor) { FVersaoQRCode = valor; }
    bool CamposFatObrigatorios() const { return FCamposFatObrigatorios; }
    void SetCamposFatObrigatorios(bool valor) { FCamposFatObrigatorios = valor; }
    TForcarGeracaoTag ForcarGerarTagRejeicao938() const { return FForcarGerarTagRejeicao938; }
    void SetForcarGerarTagRejeicao938(TForcarGeracaoTag valor) {
        FForcarGerarTagRejeicao938 = valor;
    }
    TForcarGeracaoTag ForcarGerarTagRejeicao906() const { return FForcarGerarTagRejeicao906; }
    void SetForcarGerarTagRejeicao906(TForcarGeracaoTag valor) {
        FForcarGerarTagRejeicao906 = valor;
    }

    void Assign(const TGeralConf& Source) override;
    void GravarIni(TIniFile& AIni) const override;
    void LerIni(const TIniFile& AIni) override;

private:
    TpcnModeloDF FModeloDF = moNFe;
    int FModeloDFCodigo = 55;
    TpcnVersaoDF FVersaoDF = ve400;
    bool FAtualizarXMLCancelado = false;
    QString FIdCSC;
    QString FCSC;
    TpcnVersaoQrCode FVersaoQRCode = veqr200;
    bool FCamposFatObrigatorios = true;
    TForcarGeracaoTag FForcarGerarTagRejeicao938 = fgtNunca;
    TForcarGeracaoTag FForcarGerarTagRejeicao906 = fgtNunca;
};

class TWebServicesConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    const QString& UF() const { return FUF; }
    // Only one of the 27 state abbreviations, letter case counting; anything
    // else is ignored.
    void SetUF(const QString& valor);
    int UFCodigo() const { return FUFCodigo; }
    TFisTipoAmbiente Ambiente() const { return FAmbiente; }
    void SetAmbiente(TFisTipoAmbiente valor) { FAmbiente = valor; }
    int AmbienteCodigo() const { return FAmbiente == taProducao ? 1 : 2; }
    bool Visualizar() const { return FVisualizar; }
    void SetVisualizar(bool valor) { FVisualizar = valor; }
    const QString& ProxyHost() const { return FProxyHost; }
    void SetProxyHost(const QString& valor);
    const QString& ProxyPort() const { return FProxyPort; }
    void SetProxyPort(const QString& valor);
    const QString& ProxyUser() const { return FProxyUser; }
    void SetProxyUser(const QString& valor);
    const QString& ProxyPass() const { return FProxyPass; }
    void SetProxyPass(const QString& valor);
    // Milliseconds.
    unsigned AguardarConsultaRet() const { return FAguardarConsultaRet; }
    void SetAguardarConsultaRet(unsigned valor) { FAguardarConsultaRet = valor; }
    int Tentativas() const { return FTentativas; }
    void SetTentativas(int valor) { FTentativas = valor <= 0 ? 5 : valor; }
    unsigned IntervaloTentativas() const { return FIntervaloTentativas; }
    void SetIntervaloTentativas(unsigned valor) {
        FIntervaloTentativas = valor < 1000 ? 1000 : valor;
    }
    bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
    void SetAjustaAguardaConsultaRet(bool valor) { FAjustaAguardaConsultaRet = valor; }
    bool Salvar() const { return FSalvar; }
    void SetSalvar(bool valor) { FSalvar = valor; }
    // The services table as lines, when the host sets it.
    const QStringList& Params() const { return FParams; }
    void SetParams(const QStringList& valor) { FParams = valor; }
    int TimeOut() const { return FTimeOut; }
    void SetTimeOut(int valor);
    bool TimeOutPorThread() const { return FTimeOutPorThread; }
    void SetTimeOutPorThread(bool valor);
    const QString& QuebradeLinha() const { return FQuebradeLinha; }
    void SetQuebradeLinha(const QString& valor) { FQuebradeLinha = valor; }
    const TTimeZoneConf& TimeZoneConf() const { return FTimeZoneConf; }
    TTimeZoneConf& TimeZoneConf() { return FTimeZoneConf; }
    TSSLType SSLType() const { return FSSLType; }
    void SetSSLType(TSSLType valor);
    const QString& ResourceName() const { return FResourceName; }
    void SetResourceName(const QString& valor) { FResourceName = valor; }

    // Params := the text of the file Arquivos.IniServicos when it exists and
    // holds something, else the table built into the program.
    void LerParams();

    virtual void Assign(const TWebServicesConf& Source);
    virtual void GravarIni(TIniFile& AIni) const;
    virtual void LerIni(const TIniFile& AIni, bool ValidarAmbiente);

private:
    QString FUF = QStringLiteral("SP");
    int FUFCodigo = 35;
    TFisTipoAmbiente FAmbiente = taHomologacao;
    bool FVisualizar = false;
    QString FProxyHost, FProxyPort, FProxyUser, FProxyPass;
    unsigned FAguardarConsultaRet = 0;
    int FTentativas = 5;
    unsigned FIntervaloTentativas = 1000;
    bool FAjustaAguardaConsultaRet = false;
    bool FSalvar = false;
    QStringList FParams;
    int FTimeOut = 5000;
    bool FTimeOutPorThread = false;
    QString FQuebradeLinha = QStringLiteral("|");
    TTimeZoneConf FTimeZoneConf;
    TSSLType FSSLType = LT_TLSv1_2;
    QString FResourceName = QStringLiteral("FisServicos");
};

class TCertificadosConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;
    ~TCertificadosConf() override;

    const QString& URLPFX() const { return FURLPFX; }
    void SetURLPFX(const QString& valor);
    const QString& ArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const QString& valor);
    const QByteArray& DadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const QByteArray& valor);
    const QString& NumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const QString& valor);
    // The password in clear; kept scrambled under a key of its own in between.
    QByteArray Senha() const;
    void SetSenha(const QByteArray& valor);
    bool VerificarValidade() const { return FVerificarValidade; }
    void SetVerificarValidade(bool valor) { FVerificarValidade = valor; }

    virtual void Assign(const TCertificadosConf& Source);
    virtual void GravarIni(TIniFile& AIni) const;
    virtual void LerIni(const TIniFile& AIni);

private:
    QString FURLPFX, FArquivoPFX, FNumeroSerie;
    QByteArray FDadosPFX;
    QByteArray FSenhaEmbaralhada;
    QByteArray FChaveSenha;
    bool FVerificarValidade = true;
};

// Sub-folders GetPath adds, in the order of the list.
enum TTagOrdenacaoPath : std::uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

struct TDownloadConf {
    QString PathDownload;
    bool SepararPorNome = false;
};

class TArquivosConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    // Folders read with a trailing "/"; an empty one is the program folder +
    // "Docs" (PathSalvar) or + "Schemas" (PathSchemas) for settings of a component.
    QString PathSalvar();
    void SetPathSalvar(const QString& valor) { FPathSalvar = valor; }
    QString PathSchemas();
    void SetPathSchemas(const QString& valor) { FPathSchemas = valor; }
    // Empty: the program folder + WebServices.ResourceName + ".ini".
    QString IniServicos();
    void SetIniServicos(const QString& valor) { FIniServicos = valor; }
    bool Salvar() const { return FSalvar; }
    void SetSalvar(bool valor) { FSalvar = valor; }
    bool AdicionarLiteral() const { return FAdicionarLiteral; }
    void SetAdicionarLiteral(bool valor) { FAdicionarLiteral = valor; }
    bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
    void SetSepararPorCNPJ(bool valor) { FSepararPorCNPJ = valor; }
    bool SepararPorIE() const { return FSepararPorIE; }
    void SetSepararPorIE(bool valor) { FSepararPorIE = valor; }
    bool SepararPorModelo() const { return FSepararPorModelo; }
    void SetSepararPorModelo(bool valor) { FSepararPorModelo = valor; }
    bool SepararPorAno() const { return FSepararPorAno; }
    void SetSepararPorAno(bool valor) { FSepararPorAno = valor; }
    bool SepararPorMes() const { return FSepararPorMes; }
    // False also clears SepararPorDia.
    void SetSepararPorMes(bool valor);
    bool SepararPorDia() const { return FSepararPorDia; }
    // True also sets SepararPorMes.
    void SetSepararPorDia(bool valor);
    // Filled from the flags at the first GetPath when empty, then kept.
    QList<TTagOrdenacaoPath>& OrdenacaoPath() { return FOrdenacaoPath; }
    const QList<TTagOrdenacaoPath>& OrdenacaoPath() const { return FOrdenacaoPath; }
    TDownloadConf& DownloadDFe() { return FDownloadDFe; }
    const TDownloadConf& DownloadDFe() const { return FDownloadDFe; }

    // The folder for a document: APath (or PathSalvar) with the sub-folders of
    // OrdenacaoPath, created when missing; no trailing "/". A null Data is now.
    virtual QString GetPath(const QString& APath, const QString& ALiteral, const QString& CNPJ = {},
                            const QString& IE = {}, const QDateTime& Data = {},
                            const QString& ModeloDescr = {});
    QString GetPathDownload(const QString& xNome, const QString& CNPJ = {}, const QString& IE = {},
                            const QDateTime& Data = {});
    QString GetPathDownloadEvento(TFisTipoEvento tipoEvento, const QString& xNome,
                                  const QString& CNPJ = {}, const QString& IE = {},
                                  const QDateTime& Data = {});

    virtual void Assign(const TArquivosConf& Source);
    virtual void GravarIni(TIniFile& AIni) const;
    virtual void LerIni(const TIniFile& AIni);

protected:
    // A folder setting as read: mapped to this machine, trimmed, ending in "/".
    static QString ComBarra(const QString& pasta);
    QString BaseDownload(const QString& xNome);

private:
    QString FPathSalvar, FPathSchemas, FIniServicos;
    bool FSalvar = true;
    bool FAdicionarLiteral = false;
    bool FSepararPorCNPJ = false;
    bool FSepararPorIE = false;
    bool FSepararPorModelo = false;
    bool FSepararPorAno = false;
    bool FSepararPorMes = false;
    bool FSepararPorDia = false;
    QList<TTagOrdenacaoPath> FOrdenacaoPath;
    TDownloadConf FDownloadDFe;
};

class TArquivosConfNFe : public TArquivosConf {
public:
    using TArquivosConf::TArquivosConf;

    bool EmissaoPathNFe() const { return FEmissaoPathNFe; }
    void SetEmissaoPathNFe(bool valor) { FEmissaoPathNFe = valor; }
    bool SalvarEvento() const { return FSalvarEvento; }
    void SetSalvarEvento(bool valor) { FSalvarEvento = valor; }
    bool SalvarApenasNFeProcessadas() const { return FSalvarApenasNFeProcessadas; }
    void SetSalvarApenasNFeProcessadas(bool valor) { FSalvarApenasNFeProcessadas = valor; }
    bool NormatizarMunicipios() const { return FNormatizarMunicipios; }
    void SetNormatizarMunicipios(bool valor) { FNormatizarMunicipios = valor; }
    const QString& PathNFe() const { return FPathNFe; }
    void SetPathNFe(const QString& valor) { FPathNFe = valor; }
    const QString& PathInu() const { return FPathInu; }
    void SetPathInu(const QString& valor) { FPathInu = valor; }
    const QString& PathEvento() const { return FPathEvento; }
    void SetPathEvento(const QString& valor) { FPathEvento = valor; }
    const QString& PathArquivoMunicipios() const { return FPathArquivoMunicipios; }
    void SetPathArquivoMunicipios(const QString& valor) { FPathArquivoMunicipios = valor; }

    // Modelo 0 is the component's model, 55 NF-e, 65 NFC-e.
    QString GetPathNFe(const QDateTime& Data = {}, const QString& CNPJ = {}, const QString& IE = {},
                       int Modelo = 0);
    QString GetPathEvento(TFisTipoEvento tipoEvento, const QString& CNPJ = {},
                          const QString& IE = {}, const QDateTime& Data = {});
    QString GetPathInu(const QString& CNPJ = {}, const QString& IE = {},
                       const QString& AModelo = {});

    void Assign(const TArquivosConf& Source) override;
    void GravarIni(TIniFile& AIni) const override;
    void LerIni(const TIniFile& AIni) override;

private:
    bool FEmissaoPathNFe = false;
    bool FSalvarEvento = false;
    bool FSalvarApenasNFeProcessadas = false;
    bool FNormatizarMunicipios = false;
    QString FPathNFe, FPathInu, FPathEvento, FPathArquivoMunicipios;
};

class TRespTecConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    int IdCSRT() const { return FIdCSRT; }
    void SetIdCSRT(int valor) { FIdCSRT = valor; }
    // A secret of the company, never logged.
    const QString& CSRT() const { return FCSRT; }
    void SetCSRT(const QString& valor) { FCSRT = valor; }

    virtual void Assign(const TRespTecConf& Source);
    virtual void GravarIni(TIniFile& AIni) const;
    virtual void LerIni(const TIniFile& AIni);

private:
    int FIdCSRT = 0;
    QString FCSRT;
};

class TConfiguracoes {
public:
    // AOwner: the component whose facade receives the settings (may be none).
    explicit TConfiguracoes(TFisDFe* AOwner = nullptr, const QString& aSessaoIni = {});
    virtual ~TConfiguracoes();
    TConfiguracoes(const TConfiguracoes&) = delete;
    TConfiguracoes& operator=(const TConfiguracoes&) = delete;

    TFisDFe* Owner() const { return FOwner; }
    TGeralConf& Geral() { return *FGeral; }
    TWebServicesConf& WebServices() { return *FWebServices; }
    TCertificadosConf& Certificados() { return *FCertificados; }
    TArquivosConf& Arquivos() { return *FArquivos; }
    TRespTecConf& RespTec() { return *FRespTec; }
    const TGeralConf& Geral() const { return *FGeral; }
    const TWebServicesConf& WebServices() const { return *FWebServices; }
    const TCertificadosConf& Certificados() const { return *FCertificados; }
    const TArquivosConf& Arquivos() const { return *FArquivos; }
    const TRespTecConf& RespTec() const { return *FRespTec; }

    // INI section of the document's own keys ("NFe"); empty skips them.
    const QString& SessaoIni() const { return FSessaoIni; }
    void SetSessaoIni(const QString& valor) { FSessaoIni = valor; }
    // Key under which secrets are enciphered in the INI; without it no secret
    // is written.
    const QByteArray& ChaveCryptINI() const { return FChaveCryptINI; }
    void SetChaveCryptINI(const QByteArray& valor) { FChaveCryptINI = valor; }

    virtual void Assign(const TConfiguracoes& Source);
    virtual void GravarIni(TIniFile& AIni) const;
    virtual void LerIni(const TIniFile& AIni, bool ValidarAmbiente = false);
    // WebServices.Params := the lines of the file.
    void LerParams(const QString& NomeArqParams);

protected:
    void SetGeral(std::unique_ptr<TGeralConf> valor) { FGeral = std::move(valor); }
    void SetArquivos(std::unique_ptr<TArquivosConf> valor) { FArquivos = std::move(valor); }

private:
    TFisDFe* FOwner;
    QString FSessaoIni;
    QByteArray FChaveCryptINI;
    std::unique_ptr<TGeralConf> FGeral;
    std::unique_ptr<TWebServicesConf> FWebServices;
    std::unique_ptr<TCertificadosConf> FCertificados;
    std::unique_ptr<TArquivosConf> FArquivos;
    std::unique_ptr<TRespTecConf> FRespTec;
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
    explicit TConfiguracoesNFe(TFisDFe* AOwner = nullptr,
                               const QString& aSessaoIni = QStringLiteral("NFe"));

    TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
    const TGeralConfNFe& Geral() const {
        return static_cast<const TGeralConfNFe&>(TConfiguracoes::Geral());
    }
    TArquivosConfNFe& Arquivos() {
        return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos());
    }
    const TArquivosConfNFe& Arquivos() const {
        return static_cast<const TArquivosConfNFe&>(TConfiguracoes::Arquivos());
    }
};

// Secrets in the INI: AES-256-GCM under a key derived from `chave`
// (PBKDF2-SHA256, random salt), in Base64. False when the text is not such a
// value or the key does not open it.
QString CifrarSegredoIni(const QByteArray& valor, const QByteArray& chave);
bool DecifrarSegredoIni(const QString& texto, const QByteArray& chave, QByteArray& valor);

} // namespace velk
