/*
 * Runs the dialogue with the tax authority's web services for loaded notes, events and number
 * voidings. TFisDFe supplies the common ground: settings copied to the SSL object, error
 * reporting, saving of XML, the lazily loaded services table, schema lookup and e-mail. TFisNFe
 * adds the NF-e operations, many of which fill a service object, execute it and turn a failure
 * into GerarException, and it builds the QR code addresses of the NFC-e. GerarException throws
 * unless the log handler marks the message as handled, so code after such a call can still run.
 * Service objects, the event list and the loaded notes are shared between calls, and several
 * operations clear them.
 */
#include "UFisNFeComponente.h"

#include "UArquivoAtomico.h"
#include "UCaminhos.h"
#include "UCp1252.h"
#include "UFisCampo.h"
#include "UFisCartaCorrecao.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "UFisEnvEvento.h"
#include "UFisInutNFe.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UFisNFeQRCode.h"
#include "UFisNFeWSCSC.h"
#include "UFisNFeWSDistribuicao.h"
#include "UFisNFeWSEvento.h"
#include "UFisNFeWSRecepcao.h"
#include "UFisNFeWSStatus.h"
#include "UFisNFeWebServices.h"
#include "ULog.h"
#include "URelogio.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <sys/stat.h>

namespace velk {

namespace {

const QString NameSpaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QByteArray DeclaracaoUtf8 = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

QString MensagemDe(const std::exception& e) {
    if (const auto* fis = dynamic_cast<const EFisException*>(&e))
        return fis->Mensagem();
    return QString::fromUtf8(e.what());
}

QString SoLetrasEDigitosMaiusculos(const QString& texto) {
    QString r;
    for (const QChar c : texto)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            r += c.toUpper();
    return r;
}

// Everything a stream holds, wherever it stands; the position is kept.
QByteArray ConteudoDoFluxo(QIODevice& fluxo) {
    // A QBuffer gives its bytes whether it is open or not, without moving its position.
    if (const auto* buffer = qobject_cast<QBuffer*>(&fluxo))
        return buffer->data();
    if (!fluxo.isOpen()) {
        if (!fluxo.open(QIODevice::ReadOnly))
            return {};
        const QByteArray dados = fluxo.readAll();
        fluxo.close();
        return dados;
    }
    const qint64 posicao = fluxo.pos();
    // A device that cannot seek yields what is left to read, and its position cannot be restored.
    if (!fluxo.seek(0))
        return fluxo.readAll();
    const QByteArray dados = fluxo.readAll();
    fluxo.seek(posicao);
    return dados;
}

// The lines of a list that say something.
QStringList LinhasPreenchidas(const QStringList& linhas) {
    QStringList r;
    // Skipping blanks matters to EnviarEmail: an empty address added to the message would make
    // Send refuse it.
    for (const QString& l : linhas)
        if (!l.trimmed().isEmpty())
            r << l.trimmed();
    return r;
}

} // namespace

// --- TFisDFe ------------------------------------------------------------------

TFisDFe::TFisDFe(QObject* AOwner) : TFisDFe(AOwner, &TFisDFe::CriarConfiguracoes) {}

// The settings object comes from a function passed in, because a virtual call made during this
// constructor would not reach the derived class. The function receives a component whose derived
// part is not built yet, so it must not use that part.
TFisDFe::TFisDFe(QObject* AOwner, TCriarConfiguracoes CriarConfiguracoes)
    : QObject(AOwner), FSSL(std::make_unique<TDFeSSL>()) {
    FConfiguracoes = CriarConfiguracoes(*this);
    CopiarConfiguracoesParaSSL();
}

TFisDFe::~TFisDFe() = default;

std::unique_ptr<TConfiguracoes> TFisDFe::CriarConfiguracoes(TFisDFe& dono) {
    return std::make_unique<TConfiguracoes>(&dono);
}

// The constructor calls this while the object is still a plain TFisDFe, so GetNameSpaceURI gives
// the base class's answer at that point; TFisNFe sets its own namespace afterwards.
void TFisDFe::CopiarConfiguracoesParaSSL() {
    TConfiguracoes& c = *FConfiguracoes;
    FSSL->SetURLPFX(c.Certificados().URLPFX());
    FSSL->SetArquivoPFX(c.Certificados().ArquivoPFX());
    FSSL->SetDadosPFX(c.Certificados().DadosPFX());
    FSSL->SetNameSpaceURI(GetNameSpaceURI());
    FSSL->SetNumeroSerie(c.Certificados().NumeroSerie());
    QByteArray senha = c.Certificados().Senha();
    FSSL->SetSenha(senha);
    LimparSenha(senha);
    FSSL->SetProxyHost(c.WebServices().ProxyHost());
    FSSL->SetProxyPass(c.WebServices().ProxyPass());
    FSSL->SetProxyPort(c.WebServices().ProxyPort());
    FSSL->SetProxyUser(c.WebServices().ProxyUser());
    FSSL->SetTimeOut(c.WebServices().TimeOut());
    FSSL->SetTimeOutPorThread(c.WebServices().TimeOutPorThread());
    FSSL->SetSSLType(c.WebServices().SSLType());
    FSSL->SetSSLCryptLib(c.Geral().SSLCryptLib());
    FSSL->SetSSLHttpLib(c.Geral().SSLHttpLib());
    FSSL->SetSSLXmlSignLib(c.Geral().SSLXmlSignLib());
}

void TFisDFe::SetMAIL(TFisMail* AValue) {
    // The bare pointer cannot tell that the mail object is gone, so its life token is kept beside
    // it; a null argument drops both.
    FMAILPtr = AValue;
    FMAIL = AValue ? AValue->Vida() : std::weak_ptr<const void>();
}

// Composes the message in the shared mail component and sends it. Sender, server and login come
// from that component, since Clear leaves them alone; a failure in Send reaches the caller and
// leaves the composed message behind.
void TFisDFe::EnviarEmail(const QString& sPara, const QString& sAssunto,
                          const QStringList& sMensagem, const QStringList& sCC,
                          const QStringList& Anexos, QIODevice* StreamNFe, const QString& NomeArq,
                          const QStringList& sReplyTo, const QStringList& sBCC) {
    TFisMail* mail = MAIL();
    if (!mail)
        throw EFisDFeException(QStringLiteral("Componente FisMail não associado"));
    // Nothing of an earlier message goes along.
    mail->Clear();
    mail->AddAddress(sPara);
    mail->Subject = sAssunto;
    if (!sMensagem.isEmpty()) {
        const QString texto = sMensagem.join(QStringLiteral("\r\n"));
        mail->Body = texto;
        mail->AltBody = TFisMail::TextoSemMarcacao(texto);
    }
    if (StreamNFe)
        mail->AddAttachment(ConteudoDoFluxo(*StreamNFe), NomeArq);
    for (const QString& arquivo : LinhasPreenchidas(Anexos))
        mail->AddAttachment(arquivo);
    for (const QString& copia : LinhasPreenchidas(sCC))
        mail->AddCC(copia);
    for (const QString& oculta : LinhasPreenchidas(sBCC))
        mail->AddBCC(oculta);
    for (const QString& resposta : LinhasPreenchidas(sReplyTo))
        mail->AddReplyTo(resposta);
    mail->Send();
}

// Tratado starts as false and stays so without a message or a handler, which makes GerarException
// throw by default.
void TFisDFe::FazerLog(const QString& Msg, bool& Tratado) {
    Tratado = false;
    if (!Msg.isEmpty() && FOnGerarLog)
        FOnGerarLog(Msg, Tratado);
}

// Logs the text with an "ERRO: " prefix and throws it without that prefix, unless the handler sets
// Tratado; then it returns normally. With Msg "A" and a cause saying "B" the text is "A", a line
// break and "B"; with an empty Msg it is "B" alone.
void TFisDFe::GerarException(const QString& Msg, const std::exception* E) {
    QString texto = Msg;
    if (E)
        texto = Msg.isEmpty() ? MensagemDe(*E) : Msg + QStringLiteral("\r\n") + MensagemDe(*E);
    bool tratado = false;
    FazerLog(QStringLiteral("ERRO: ") + texto, tratado);
    if (!tratado)
        throw EFisDFeException(texto);
}

namespace {

// Device, inode, size and change time of a file, empty when it is missing:
// any write by anyone changes it.
QByteArray EstadoNoDisco(const QString& caminho) {
    struct stat st {};
    if (::stat(QFile::encodeName(caminho).constData(), &st) != 0)
        return {};
    // The fields are copied into an array without padding, so comparing the bytes compares the
    // values; struct stat itself may hold padding and unrelated fields such as the access time.
    const long long valores[] = {
        static_cast<long long>(st.st_dev),          static_cast<long long>(st.st_ino),
        static_cast<long long>(st.st_size),         static_cast<long long>(st.st_mtim.tv_sec),
        static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
        static_cast<long long>(st.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(valores), sizeof valores);
}

} // namespace

// Saves an XML text under the folder found in NomeArquivo, else in aPath, else in PathSalvar. The
// text gets a UTF-8 declaration if it lacks one, and is then written either by the disposable
// writer or by the atomic one. Returns true when the file is in place; failures throw, or give
// false when the log handler takes them as handled.
bool TFisDFe::Gravar(const QString& NomeArquivo, const QByteArray& ConteudoXML,
                     const QString& aPath, bool ConteudoEhUTF8, TGravacao Gravacao) {
    try {
        QString nome = NomeArquivo.trimmed();
        // Backslashes count as separators too: "notas\a.xml" splits into the folder "notas/" and
        // the file "a.xml", while "notas/" has no file name and is refused.
        nome.replace(u'\\', u'/');
        const qsizetype barra = nome.lastIndexOf(u'/');
        const QString arquivo = nome.mid(barra + 1);
        if (arquivo.isEmpty())
            throw EFisDFeException(QStringLiteral("Nome de arquivo não informado"));
        QString pasta = barra >= 0 ? nome.left(barra + 1) : QString();
        if (pasta.isEmpty())
            pasta = aPath.trimmed();
        if (pasta.isEmpty())
            pasta = Configuracoes().Arquivos().PathSalvar();
        pasta = MapeiaCaminho(pasta);
        if (!pasta.endsWith(u'/'))
            pasta += u'/';

        QByteArray conteudo = ConteudoXML;
        conteudo.replace("<-><->", "");
        // Text flagged as UTF-8 merely gains a declaration. Other text is taken as Windows-1252
        // and converted, with its old declaration removed first; if it already declares UTF-8 it
        // is left as it is, since converting it again would garble the accents.
        if (ConteudoEhUTF8) {
            if (!DeclaraUtf8(conteudo))
                conteudo.prepend(DeclaracaoUtf8);
        } else if (!DeclaraUtf8(conteudo)) {
            conteudo = DeclaracaoUtf8 + DeCp1252(RemoverDeclaracaoXML(conteudo)).toUtf8();
        }

        const QString caminho = pasta + arquivo;
        // A repeated durable save is skipped when path, bytes and the file's state on disk all
        // match the last one; a write by someone else changes the state and brings the save back.
        if (Gravacao == TGravacao::Duravel && FUltimaGravacao.caminho == caminho &&
            FUltimaGravacao.conteudo == conteudo &&
            EstadoNoDisco(caminho) == FUltimaGravacao.estado)
            return true;
        if (!QDir().mkpath(pasta))
            throw std::runtime_error(
                QStringLiteral("Não foi possível criar a pasta %1").arg(pasta).toStdString());
        QString erro;
        // A transcription does not touch FUltimaGravacao. If it overwrites the durably saved file,
        // the state on disk no longer matches and the next durable save goes ahead.
        if (Gravacao == TGravacao::Transcricao) {
            if (!GravaArquivoDescartavel(caminho, conteudo, &erro))
                throw std::runtime_error(erro.toStdString());
            return true;
        }
        // After authorisation this replaces the signed note with its nfeProc:
        // the only copy of the receipt must never be left half-written.
        FUltimaGravacao = {};
        if (!GravaArquivoAtomico(caminho, conteudo, &erro))
            throw std::runtime_error(erro.toStdString());
        // Recorded after success; the record was emptied before the write, so a failed save is not
        // mistaken for a finished one.
        FUltimaGravacao = {caminho, conteudo, EstadoNoDisco(caminho)};
        return true;
    } catch (const EFisDFeException& e) {
        // An EFisDFeException already says what is wrong and is rethrown with its own text; other
        // exceptions go through GerarException with "Erro ao salvar." in front.
        bool tratado = false;
        FazerLog(QStringLiteral("ERRO: ") + e.Mensagem(), tratado);
        if (!tratado)
            throw;
        return false;
    } catch (const std::exception& e) {
        GerarException(QStringLiteral("Erro ao salvar."), &e);
        return false;
    }
}

// --- services table -------------------------------------------------------------

void TFisDFe::CarregarParams() {
    // The table is read once. The first source that is not blank wins: the Params lines, then the
    // services file, then the embedded table.
    if (FIniParamsCarregado)
        return;
    TWebServicesConf& ws = Configuracoes().WebServices();
    QString texto = ws.Params().join(QStringLiteral("\r\n"));
    QString origem = QStringLiteral("linhas informadas nas configurações");
    if (texto.trimmed().isEmpty()) {
        const QString arquivo = Configuracoes().Arquivos().IniServicos().trimmed();
        QFile f(arquivo);
        if (!arquivo.isEmpty() && f.exists() && f.open(QIODevice::ReadOnly)) {
            texto = QString::fromUtf8(f.readAll());
            origem = QStringLiteral("arquivo ") + arquivo;
        }
    }
    if (texto.trimmed().isEmpty()) {
        texto = TextoTabelaEmbutida(ws.ResourceName());
        origem = QStringLiteral("tabela interna \"") + ws.ResourceName() + u'"';
    }
    QString linhas = texto;
    // Dropping the carriage returns first keeps them out of the split lines. After this Params
    // holds the table in use, even when it came from the file or from the embedded text.
    linhas.remove(u'\r');
    ws.SetParams(linhas.split(u'\n'));
    FIniParams.SetTexto(texto);
    FIniParamsCarregado = true;
    // Said once: a stale file beside the program would silently win otherwise.
    GravaLog(QStringLiteral("Tabela de serviços: ") + origem);
}

void TFisDFe::LerServicoChaveDeParams(const QString& NomeSessao, const QString& NomeServico,
                                      double& Versao, QString& URL) {
    URL.clear();
    CarregarParams();
    LerServicoChave(FIniParams, NomeSessao, NomeServico, Versao, URL);
}

void TFisDFe::LerDeParams(const QString& NomeSessao, const QString& NomeServico, double& Versao,
                          QString& Servico) {
    LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
}

// Finds address, WSDL name and SOAP action of a service, starting at the section for model, state
// and environment and following redirects until a section gives an address. Versao goes in as the
// wanted version and comes out as the one to use; the call throws when no address is found.
void TFisDFe::LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                                 TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                 double& Versao, QString& URL, QString& Servico,
                                 QString& SoapAction) {
    if (ModeloDFe.isEmpty())
        throw EFisDFeException(QStringLiteral("ModeloDFe não pode ser vazio"));
    if (UF.isEmpty())
        throw EFisDFeException(QStringLiteral("UF não pode ser vazia"));
    CarregarParams();
    const QString recurso = Configuracoes().WebServices().ResourceName();
    // For "NFCe" and "SP" the section is "NFCe_SP_P" in production and "NFCe_SP_H" otherwise.
    QString secao = ModeloDFe + u'_' + UF + u'_' + (TipoAmbiente == taProducao ? u'P' : u'H');

    double versaoTrabalho = Versao;
    const auto lerDaSecao = [&] {
        // Every section is searched from the caller's Versao, not from the version a previous
        // section gave. The WSDL and SoapAction keys name further sections to search, and the
        // versions found there are dropped: the version of the address is the one that counts.
        versaoTrabalho = Versao;
        LerServicoChaveDeParams(secao, NomeServico, versaoTrabalho, URL);
        double versaoWsdl = Versao;
        LerDeParams(FIniParams.ReadString(secao, QStringLiteral("WSDL"), {}), NomeServico,
                    versaoWsdl, Servico);
        double versaoSoap = Versao;
        LerDeParams(FIniParams.ReadString(secao, QStringLiteral("SoapAction"), {}), NomeServico,
                    versaoSoap, SoapAction);
    };
    lerDaSecao();

    QString visitadas;
    while (URL.isEmpty()) {
        // If A points to B and B back to A, visitadas is ";A;B" when A comes round again, and the
        // call throws instead of looping for ever.
        if (visitadas.contains(u';' + secao))
            throw EFisDFeException(
                QStringLiteral("Redirecionamento circular detectado: Sessão \"") + secao +
                QStringLiteral("\" no arquivo \"") + recurso + u'"');
        visitadas += u';' + secao;
        if (!FIniParams.SectionExists(secao))
            throw EFisDFeException(QStringLiteral("Sessão \"") + secao +
                                   QStringLiteral("\", não encontrada no arquivo \"") + recurso +
                                   u'"');
        // A section without the address may name another in "Usar"; without that key the search
        // has nowhere left to go.
        const QString usar = FIniParams.ReadString(secao, QStringLiteral("Usar"), {});
        if (usar.isEmpty())
            throw EFisDFeException(QStringLiteral("URL para o serviço \"") + NomeServico +
                                   QStringLiteral("\" não encontrada na sessão \"") + secao +
                                   QStringLiteral("\" no arquivo \"") + recurso + u'"');
        secao = usar;
        lerDaSecao();
    }

    // When the service has a schema, the version of the best schema file replaces that of the
    // address, which keeps the request to a version whose schema is on disk. In TFisDFe itself the
    // schema name is empty and this step does nothing.
    const QString schema = ObterNomeSchemaServico(NomeServico);
    if (!schema.isEmpty()) {
        double versaoSchema = Versao;
        QString arquivo;
        AcharArquivoSchema(schema, versaoSchema, arquivo);
        if (versaoSchema > 0)
            versaoTrabalho = versaoSchema;
    }
    // A result of 0 means nothing was found, and the caller's version stands.
    if (versaoTrabalho > 0)
        Versao = versaoTrabalho;
}

void TFisDFe::LerServicoDeParams(const QString& ModeloDFe, const QString& UF,
                                 TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                 double& Versao, QString& URL) {
    QString servico, soapAction;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

double TFisDFe::LerVersaoDeParams(const QString& ModeloDFe, const QString& UF,
                                  TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                  double VersaoBase) {
    QString url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    return VersaoBase;
}

QString TFisDFe::LerURLDeParams(const QString& ModeloDFe, const QString& UF,
                                TFisTipoAmbiente TipoAmbiente, const QString& NomeServico,
                                double VersaoBase) {
    QString url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, VersaoBase, url);
    return url;
}

// --- schema files -----------------------------------------------------------------

QString TFisDFe::ObterNomeSchemaServico(const QString&) const {
    return {};
}

// Looks for the file of exactly the wanted version, then for the highest version below it. Versao
// comes back as the version chosen, or 0 with an empty Arquivo when none fits; an empty NomeSchema
// leaves both untouched. A folder without a single .xsd file throws.
void TFisDFe::AcharArquivoSchema(const QString& NomeSchema, double& Versao, QString& Arquivo) {
    if (NomeSchema.isEmpty())
        return;
    Arquivo.clear();
    const QString pasta = Configuracoes().Arquivos().PathSchemas();
    // The directory is listed once and kept while PathSchemas stays the same, so files added later
    // are not noticed until the path changes.
    if (pasta != FPathSchemasLista) {
        FListaDeSchemas.clear();
        FPathSchemasLista = pasta;
    }
    if (FListaDeSchemas.isEmpty()) {
        FListaDeSchemas = QDir(pasta).entryList({QStringLiteral("*.xsd")}, QDir::Files);
        FListaDeSchemas.sort();
        if (FListaDeSchemas.isEmpty()) {
            GravaLog(QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: ") + pasta);
            throw EFisDFeException(
                QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: \r\n") + pasta);
        }
    }

    // A version of 0 asks for the plain name without a version, and the fallback below does not
    // apply to it.
    const QString procurado = Versao != 0
                                  ? NomeSchema + SeparadorVersaoSchema +
                                        VersaoSchemaParaTexto(Versao) + QStringLiteral(".xsd")
                                  : NomeSchema + QStringLiteral(".xsd");
    QString escolhido;
    double encontrada = 0;
    for (const QString& nome : FListaDeSchemas)
        if (nome.compare(procurado, Qt::CaseInsensitive) == 0) {
            escolhido = nome;
            encontrada = Versao;
            break;
        }
    if (escolhido.isEmpty() && Versao > 0) {
        const QString prefixo = NomeSchema + SeparadorVersaoSchema;
        for (const QString& nome : FListaDeSchemas) {
            if (!nome.startsWith(prefixo))
                continue;
            const double versaoArquivo = TextoParaVersaoSchema(ObterVersaoArquivoSchema(nome));
            // Asked for 4.00 with files of 2.00, 3.10 and 5.00, this passes over 5.00 and keeps
            // 3.10.
            if (versaoArquivo > encontrada && versaoArquivo <= Versao) {
                encontrada = versaoArquivo;
                escolhido = nome;
            }
        }
    }
    Versao = encontrada;
    // Folder and name are joined as they are, so PathSchemas must end with a separator.
    if (!escolhido.isEmpty())
        Arquivo = pasta + escolhido;
}

QString TFisDFe::ObterVersaoArquivoSchema(const QString& NomeArquivo) const {
    const qsizetype inicio = NomeArquivo.indexOf(SeparadorVersaoSchema);
    if (inicio < 0)
        return {};
    const qsizetype de = inicio + SeparadorVersaoSchema.size();
    const qsizetype fim = NomeArquivo.indexOf(QStringLiteral(".xsd"), de);
    return fim >= 0 ? NomeArquivo.mid(de, fim - de)
                    : NomeArquivo.mid(de, NomeArquivo.size() - de - 1);
}

QString TFisDFe::VersaoSchemaParaTexto(double Versao) const {
    return Versao <= 0 ? QString() : VersaoComDuasCasas(Versao);
}

double TFisDFe::TextoParaVersaoSchema(const QString& Texto) const {
    QString t = Texto.trimmed();
    // Accepts "3,10" as well as "3.10"; text that is no number gives 0, which loses against real
    // versions.
    t.replace(u',', u'.');
    bool ok = false;
    const double valor = t.toDouble(&ok);
    return ok ? valor : 0;
}

// --- TFisNFe ------------------------------------------------------------------

TFisNFe::TFisNFe(QObject* AOwner) : TFisDFe(AOwner, &TFisNFe::CriarConfiguracoesNFe) {
    // Repeated here because the base constructor ran before this class's GetNameSpaceURI was in
    // effect.
    SSL().SetNameSpaceURI(GetNameSpaceURI());
    FNotasFiscais = std::make_unique<TNotasFiscais>(this);
    FCartaCorrecao = std::make_unique<TCartaCorrecao>();
    FEventoNFe = std::make_unique<TEventoNFe>();
    FInutNFe = std::make_unique<TinutNFe>();
    FWebServices = std::make_unique<TWebServices>(*this);
}

// The report watches the component: its link clears itself.
TFisNFe::~TFisNFe() {
    FNotasFiscais.reset();
    FCartaCorrecao.reset();
    // The services refer to the event list: they go first.
    FWebServices.reset();
    FEventoNFe.reset();
    FInutNFe.reset();
}

std::unique_ptr<TConfiguracoes> TFisNFe::CriarConfiguracoesNFe(TFisDFe& dono) {
    return std::make_unique<TConfiguracoesNFe>(&dono);
}

void TFisNFe::SetStatus(TStatusFisNFe stNewStatus) {
    if (stNewStatus == FStatus)
        return;
    FStatus = stNewStatus;
    if (OnStatusChange())
        OnStatusChange()(this);
}

void TFisNFe::SetDANFE(TFisDFeDANFeReport* AValue) {
    if (AValue == FDANFE.data())
        return;
    TFisDFeDANFeReport* anterior = FDANFE.data();
    // The new link is stored before either report is told, so a call back into SetDANFE with the
    // same report ends at the first test.
    FDANFE = AValue;
    if (anterior && anterior->FisNFe() == this)
        anterior->LigarComponente(nullptr);
    if (AValue && AValue->FisNFe() != this) {
        if (TFisNFe* outro = AValue->FisNFe())
            outro->SetDANFE(nullptr);
        AValue->LigarComponente(this);
    }
}

bool TFisNFe::Consultar(const QString& AChave, bool AExtrairEventos) {
    if (NotasFiscais().Count() == 0 && AChave.isEmpty())
        GerarException(QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"));
    TNFeConsulta& consulta = WebServices().Consulta();
    if (!AChave.isEmpty()) {
        // Asking by key drops the notes loaded so far.
        NotasFiscais().Clear();
        consulta.SetNFeChave(AChave);
        consulta.SetExtrairEventos(AExtrairEventos);
        return consulta.Executar();
    }
    // Every loaded note is consulted; one that fails makes the result false.
    bool resultado = true;
    for (int i = 0; i < NotasFiscais().Count(); ++i) {
        consulta.SetNFeChave(NotasFiscais()[i].NumID());
        consulta.SetExtrairEventos(AExtrairEventos);
        if (!consulta.Executar())
            resultado = false;
    }
    return resultado;
}

bool TFisNFe::AdministrarCSC(const QString& ARaizCNPJ, TpcnIndOperacao AIndOP, int AIdCSC,
                             const QString& ACodigoCSC) {
    TAdministrarCSCNFCe& servico = WebServices().AdministrarCSCNFCe();
    servico.Clear();
    servico.RaizCNPJ = ARaizCNPJ;
    servico.indOP = AIndOP;
    servico.idCsc = AIdCSC;
    servico.codigoCsc = ACodigoCSC;
    const bool ok = servico.Executar();
    if (!ok)
        GerarException(servico.Msg());
    return ok;
}

// AultNSU, ANSU and AchNFe are alternative ways to search; the three methods below fill one and
// leave the others empty. Clearing the service first keeps values of an earlier search out of this
// one.
bool TFisNFe::DistribuicaoDFe(int AcUFAutor, const QString& ACNPJCPF, const QString& AultNSU,
                              const QString& ANSU, const QString& AchNFe) {
    TDistribuicaoDFe& servico = WebServices().DistribuicaoDFe();
    servico.Clear();
    servico.cUFAutor = AcUFAutor;
    servico.CNPJCPF = ACNPJCPF;
    servico.ultNSU = AultNSU;
    servico.NSU = ANSU;
    servico.chNFe = AchNFe;
    const bool ok = servico.Executar();
    if (!ok)
        GerarException(servico.Msg());
    return ok;
}

bool TFisNFe::DistribuicaoDFePorUltNSU(int AcUFAutor, const QString& ACNPJCPF,
                                       const QString& AultNSU) {
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, {}, {});
}

bool TFisNFe::DistribuicaoDFePorNSU(int AcUFAutor, const QString& ACNPJCPF, const QString& ANSU) {
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, {}, ANSU, {});
}

bool TFisNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, const QString& ACNPJCPF,
                                         const QString& AchNFe) {
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, {}, {}, AchNFe);
}

// Completes the events in the shared list from the loaded notes and sends them as one batch of 1
// to 20. Without loaded notes the events go as the caller filled them, apart from the sequence
// number and the environment, so CNPJ, key and protocol must be there already.
bool TFisNFe::EnviarEvento(qint64 idLote) {
    TInfEventoCollection& eventos = EventoNFe().Evento();
    if (eventos.Count() == 0)
        GerarException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    if (eventos.Count() > 20)
        GerarException(QStringLiteral("ERRO: Conjunto de Eventos transmitidos (máximo de 20) "
                                      "excedido. Quantidade atual: ") +
                       QString::number(eventos.Count()));

    TNFeEnvEvento& envio = WebServices().EnvEvento();
    envio.SetidLote(idLote);
    // A request text kept from an earlier batch describes other events.
    EventoNFe().XmlEnvio.clear();
    TNotasFiscais& notas = NotasFiscais();
    for (int i = 0; i < eventos.Count(); ++i) {
        TInfEvento& evento = eventos[i].InfEvento;
        if (evento.nSeqEvento == 0)
            evento.nSeqEvento = 1;
        evento.tpAmb = Configuracoes().WebServices().Ambiente();
        if (notas.Count() == 0)
            continue;

        // An event without a key belongs to the first loaded note; one with a key must match a
        // loaded note by its NumID.
        const QString chave = SomenteChave(evento.chNFe);
        NotaFiscal* nota = nullptr;
        if (chave.isEmpty()) {
            nota = &notas[0];
        } else {
            for (int j = 0; j < notas.Count() && !nota; ++j)
                if (notas[j].NumID() == chave)
                    nota = &notas[j];
            if (!nota)
                GerarException(QStringLiteral("Não existe NFe com a chave [") + chave +
                               QStringLiteral("] carregada"));
        }
        if (evento.CNPJ.trimmed().isEmpty())
            evento.CNPJ = nota->NFe().Emit.CNPJCPF;
        if (chave.isEmpty())
            evento.chNFe = nota->NumID();

        // A cancellation has to quote the authorisation protocol. It is taken from the event, then
        // from the note, and as a last resort asked from the service; the key was filled in just
        // above because that query needs it.
        if ((evento.tpEvento == teCancelamento || evento.tpEvento == teCancSubst) &&
            evento.detEvento.nProt.trimmed().isEmpty()) {
            evento.detEvento.nProt = nota->NFe().procNFe.nProt;
            if (evento.detEvento.nProt.trimmed().isEmpty()) {
                TNFeConsulta& consulta = WebServices().Consulta();
                consulta.SetNFeChave(evento.chNFe);
                if (!consulta.Executar())
                    GerarException(consulta.Msg());
                evento.detEvento.nProt = consulta.Protocolo();
            }
        }
    }

    const bool resultado = envio.Executar();
    if (!resultado)
        GerarException(envio.Msg());
    return resultado;
}

// Signs, validates and sends the loaded notes, 1 to 50 of them, in that order: the NF-e schema
// requires a signature, so an unsigned note would not validate.
bool TFisNFe::Enviar(const QString& ALote, bool Imprimir, bool Sincrono, bool Zipado) {
    WebServices().Enviar().Clear();
    WebServices().Retorno().Clear();
    const int quantidade = NotasFiscais().Count();
    if (quantidade <= 0)
        GerarException(QStringLiteral("ERRO: Nenhuma NF-e adicionada ao Lote"));
    if (quantidade > 50)
        GerarException(QStringLiteral("ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) "
                                      "excedido. Quantidade atual: ") +
                       QString::number(quantidade));
    NotasFiscais().Assinar();
    NotasFiscais().Validar();
    const bool resultado = WebServices().Envia(ALote, Sincrono, Zipado);
    // Printing does not depend on the overall result; notes that were confirmed are printed even
    // when others in the batch were not.
    if (Imprimir && DANFE())
        for (int i = 0; i < NotasFiscais().Count(); ++i)
            if (NotasFiscais()[i].Confirmada())
                NotasFiscais()[i].Imprimir();
    return resultado;
}

bool TFisNFe::Enviar(qint64 ALote, bool Imprimir, bool Sincrono, bool Zipado) {
    return Enviar(QString::number(ALote), Imprimir, Sincrono, Zipado);
}

// Cancels the loaded notes one after another, each with its own query, event and batch. If one
// fails with an exception, the notes before it stay cancelled and those after it are not tried.
bool TFisNFe::Cancelamento(const QString& AJustificativa, qint64 ALote) {
    if (NotasFiscais().Count() == 0)
        GerarException(QStringLiteral("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!"));
    TNFeConsulta& consulta = WebServices().Consulta();
    TNFeEnvEvento& envio = WebServices().EnvEvento();
    for (int i = 0; i < NotasFiscais().Count(); ++i) {
        NotaFiscal& nota = NotasFiscais()[i];
        consulta.SetNFeChave(nota.NumID());
        if (!consulta.Executar())
            GerarException(consulta.Msg());

        const QString chave = consulta.NFeChave();
        // The shared event list is emptied for each note, so events the caller had added are lost
        // and index 0 below is this note's event.
        EventoNFe().Evento().Clear();
        TInfEvento& evento = EventoNFe().Evento().New().InfEvento;
        evento.CNPJ = nota.NFe().Emit.CNPJCPF;
        bool numerico = false;
        // An access key starts with the state code: a key beginning with 35 gives 35, and a start
        // that is not numeric gives 0.
        const int orgao = chave.left(2).toInt(&numerico);
        evento.SetcOrgao(numerico ? orgao : 0);
        evento.dhEvento = DataHoraParaDias(Agora());
        evento.tpEvento = teCancelamento;
        evento.chNFe = chave;
        evento.detEvento.nProt = consulta.Protocolo();
        evento.detEvento.xJust = AJustificativa;

        // The answer read is this call's, never an earlier event's.
        envio.Clear();
        try {
            EnviarEvento(ALote);
        } catch (const std::exception& e) {
            // A failure before any answer keeps its own text.
            if (envio.xMotivo().isEmpty())
                GerarException({}, &e);
            else
                GerarException(envio.xMotivo());
            continue;
        }
        // A processed batch may still refuse the cancellation itself.
        const TRetInfEvento& resultado = EventoNFe().Evento()[0].RetInfEvento;
        // These three codes count as success. Otherwise the event's own reason is reported, or the
        // batch's when the event gives none.
        if (resultado.cStat != 135 && resultado.cStat != 136 && resultado.cStat != 155)
            GerarException(resultado.xMotivo.isEmpty() ? envio.xMotivo() : resultado.xMotivo);
    }
    return true;
}

// Copies the correction letters into the shared event list, replacing what was there, and sends
// them through EnviarEvento, which then sets the environment and turns a sequence number of 0 into
// 1.
bool TFisNFe::EnviarCartaCorrecao(qint64 idLote) {
    TInfEventoCollection& eventos = EventoNFe().Evento();
    eventos.Clear();
    const TInfEventoCollection& cartas = CartaCorrecao().CCe().Evento();
    for (int i = 0; i < cartas.Count(); ++i) {
        const TInfEvento& carta = cartas[i].InfEvento;
        TInfEvento& evento = eventos.New().InfEvento;
        evento.id = carta.id;
        evento.SetcOrgao(carta.cOrgao());
        evento.tpAmb = carta.tpAmb;
        evento.CNPJ = carta.CNPJ;
        evento.chNFe = carta.chNFe;
        evento.dhEvento = carta.dhEvento;
        evento.tpEvento = teCCe;
        evento.nSeqEvento = carta.nSeqEvento;
        evento.versaoEvento = carta.versaoEvento;
        evento.detEvento.versao = carta.detEvento.versao;
        evento.detEvento.descEvento = carta.detEvento.descEvento;
        evento.detEvento.SetxCondUso(carta.detEvento.xCondUso());
        evento.detEvento.xCorrecao = carta.detEvento.xCorrecao;
    }
    return EnviarEvento(idLote);
}

bool TFisNFe::Inutilizar(const QString& ACNPJ, const QString& AJustificativa, int AAno, int ASerie,
                         int ANumInicial, int ANumFinal) {
    const int modelo = Configuracoes().Geral().ModeloDF() == moNFCe ? 65 : 55;
    WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, modelo, ASerie, ANumInicial, ANumFinal);
    return true;
}

TFisDFeDANFeReport* TFisNFe::DANFEAssociado() {
    // GerarException may return when the handler takes the message as handled, so the result can
    // be null and the callers test it.
    if (!DANFE())
        GerarException(QStringLiteral("Componente DANFE não associado."));
    return DANFE();
}

void TFisNFe::ImprimirEvento() {
    if (TFisDFeDANFeReport* danfe = DANFEAssociado())
        danfe->ImprimirEVENTO();
}

void TFisNFe::ImprimirEventoPDF() {
    if (TFisDFeDANFeReport* danfe = DANFEAssociado())
        danfe->ImprimirEVENTOPDF();
}

void TFisNFe::ImprimirInutilizacao() {
    if (TFisDFeDANFeReport* danfe = DANFEAssociado())
        danfe->ImprimirINUTILIZACAO();
}

void TFisNFe::ImprimirInutilizacaoPDF() {
    if (TFisDFeDANFeReport* danfe = DANFEAssociado())
        danfe->ImprimirINUTILIZACAOPDF();
}

// Writes the event request to the stream, building it first if there is none. A request text left
// from earlier is written as it is, so changes made to the events since then do not show;
// EnviarEvento empties it.
bool TFisNFe::GravarStream(QIODevice& AStream) {
    TEventoNFe& evento = EventoNFe();
    if (evento.XmlEnvio.isEmpty()) {
        // Written as the event service writes it: with the service's version
        // (a request with an empty one is no valid document) and the
        // configured time zone.
        if (evento.Versao.isEmpty())
            evento.Versao = LerVersaoDeParams(LayNFeEvento);
        evento.TimeZoneConf = Configuracoes().WebServices().TimeZoneConf();
        evento.GerarXml();
    }
    // What the stream held before goes: it ends holding the request alone.
    if (auto* buffer = qobject_cast<QBuffer*>(&AStream)) {
        if (!buffer->isOpen())
            buffer->open(QIODevice::ReadWrite);
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* arquivo = qobject_cast<QFileDevice*>(&AStream)) {
        if (!arquivo->isOpen())
            arquivo->open(QIODevice::WriteOnly | QIODevice::Truncate);
        else
            arquivo->resize(0);
        arquivo->seek(0);
    } else if (!AStream.isOpen()) {
        AStream.open(QIODevice::WriteOnly);
    }
    if (AStream.write(evento.XmlEnvio) != evento.XmlEnvio.size())
        GerarException(QStringLiteral("Erro ao gravar o evento: ") + AStream.errorString());
    return true;
}

void TFisNFe::EnviarEmail(const QString& sPara, const QString& sAssunto,
                          const QStringList& sMensagem, const QStringList& sCC,
                          const QStringList& Anexos, QIODevice* StreamNFe, const QString& NomeArq,
                          const QStringList& sReplyTo, const QStringList& sBCC) {
    // The status covers the whole sending; both ways out set it back to idle, and the exception
    // travels on unchanged.
    SetStatus(stNFeEmail);
    try {
        TFisDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo,
                             sBCC);
    } catch (...) {
        SetStatus(stIdle);
        throw;
    }
    SetStatus(stIdle);
}

void TFisNFe::EnviarEmailEvento(const QString& sPara, const QString& sAssunto,
                                const QStringList& sMensagem, const QStringList& sCC,
                                const QStringList& Anexos, const QStringList& sReplyTo) {
    QBuffer requisicao;
    requisicao.open(QIODevice::ReadWrite);
    GravarStream(requisicao);
    // The PDF has to be made before the message is composed, since its file is added to the
    // attachments below.
    ImprimirEventoPDF();
    if (EventoNFe().Evento().Count() == 0)
        GerarException(QStringLiteral("ERRO: Nenhum Evento adicionado ao Lote"));
    QStringList anexos = Anexos;
    if (DANFE())
        anexos << DANFE()->ArquivoPDF();
    // The buffer stands at its end after the writing; ConteudoDoFluxo takes its whole content
    // regardless. The attachment is named after the key of the first event.
    EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &requisicao,
                EventoNFe().Evento()[0].InfEvento.chNFe + QStringLiteral("-procEventoNFe.xml"),
                sReplyTo);
}

bool TFisNFe::CstatConfirmada(int AValue) {
    return AValue == 100 || AValue == 120 || AValue == 150;
}

bool TFisNFe::CstatProcessado(int AValue) {
    return CstatConfirmada(AValue);
}

bool TFisNFe::CstatCancelada(int AValue) {
    return AValue == 101 || AValue == 135 || AValue == 151 || AValue == 155;
}

// Version 4.00 gives true whatever the model or state. In 3.10 an NFC-e is turned down for state
// 13, while an NF-e is not: moNFCe with ve310 and 13 gives false, with ve400 and 13 true.
bool TFisNFe::EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo) {
    if (AModelo == moNFCe && AVersao == ve310)
        return AUFCodigo != 13;
    return AVersao == ve310 || AVersao == ve400;
}

QString TFisNFe::GetNomeModeloDFe() const {
    return ModeloDFParaPrefixo(Configuracoes().Geral().ModeloDF());
}

QString TFisNFe::GetNameSpaceURI() const {
    return NameSpaceNFe;
}

QString TFisNFe::ObterNomeSchemaServico(const QString& Servico) const {
    bool ok = false;
    const TLayOut layout = ServicoParaLayOut(ok, Servico);
    return ok ? SchemaNFeParaTexto(LayOutParaSchemaNFe(layout)) : QString();
}

QString TFisNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
    const QString schema = ObterNomeSchemaServico(LayOutParaServico(ALayOut));
    if (schema.isEmpty())
        return {};
    QString arquivo;
    AcharArquivoSchema(schema, VersaoServico, arquivo);
    return arquivo;
}

QString TFisNFe::GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) {
    if (VersaoServico == 0)
        return {};
    return NomeArquivoSchemaEvento(Configuracoes().Arquivos().PathSchemas(), ASchemaEventoNFe,
                                   Configuracoes().Geral().ModeloDF(), VersaoServico);
}

// Decides by the first marker found in the text, in the order tested. For events the code between
// the tpEvento tags picks the schema, and an absent or other code counts as a correction letter;
// text without a known marker counts as a note.
TSchemaNFe TFisNFe::IdentificaSchema(const QString& AXML) {
    if (AXML.contains(QStringLiteral("<infNFe")))
        return schNfe;
    if (AXML.contains(QStringLiteral("<infCanc")))
        return schcancNFe;
    if (AXML.contains(QStringLiteral("<infInut")))
        return schInutNFe;
    if (AXML.contains(QStringLiteral("<infEvento"))) {
        const QString abre = QStringLiteral("<tpEvento>");
        const qsizetype ini = AXML.indexOf(abre);
        const qsizetype fim = AXML.indexOf(QStringLiteral("</tpEvento>"), ini);
        const QString tipo = ini >= 0 && fim >= 0
                                 ? AXML.mid(ini + abre.size(), fim - ini - abre.size()).trimmed()
                                 : QString();
        if (tipo == u"110111")
            return schEnvEventoCancNFe;
        if (tipo == u"210200" || tipo == u"210210" || tipo == u"210220" || tipo == u"210240")
            return schEnvConfRecebto;
        if (tipo == u"110140")
            return schEnvEPEC;
        return schEnvCCe;
    }
    return schNfe;
}

// Builds a 36-digit number: state 2, emission type 1, document 14, value 14, ICMS flag 1, ST flag
// 1, day 2 and a check digit. The widths matter, because the check digit is worked out over
// exactly 35 characters.
QString TFisNFe::GerarChaveContingencia(const TNFe& FNFe) {
    const bool exterior = FNFe.Dest.EnderDest.UF == u"EX";
    QString chave;
    // Abroad is 99. Otherwise the first two digits of a municipality code give the state, 3550308
    // giving 35: the recipient's for an outgoing note, the issuer's for an incoming one.
    if (exterior)
        chave = QStringLiteral("99");
    else
        chave = QString::number(FNFe.Ide.tpNF == tnSaida ? FNFe.Dest.EnderDest.cMun
                                                         : FNFe.Emit.EnderEmit.cMun)
                    .left(2);
    switch (FNFe.Ide.tpEmis) {
    case teContingencia:
    case teFSDA:
    case teSVCAN:
    case teSVCRS:
        chave += TipoEmissaoParaTexto(FNFe.Ide.tpEmis);
        break;
    default:
        chave += u'0';
    }
    chave +=
        exterior ? QString(14, u'0') : FNFe.Dest.CNPJCPF.trimmed().rightJustified(14, u'0', true);
    // The scaled value counts ten-thousandths, so dividing by 100 leaves cents: 123.45 is 1234500
    // scaled, 12345 cents, and "00000000012345" in the key.
    const qint64 centavos =
        FNFe.Total.ICMSTot.vNF.Arredonda(2, Arredondamento::MeioPar).Escalado() / 100;
    chave += QString::number(centavos).rightJustified(14, u'0');
    // The flag is 2 for a zero amount and 1 otherwise.
    chave += FNFe.Total.ICMSTot.vICMS.EhZero() ? u'2' : u'1';
    chave += FNFe.Total.ICMSTot.vST.EhZero() ? u'2' : u'1';
    chave += DiasParaDataHora(FNFe.Ide.dEmi).toString(QStringLiteral("dd"));

    // Modulus 11 with weights 2 to 9 counted from the right. A sum of 250 leaves 8 and gives 3; a
    // sum of 243 leaves 1 and gives 0, as does a text that is too short or not numeric.
    static const QString pesos = QStringLiteral("43298765432987654329876543298765432");
    const QString texto = SomenteChave(chave);
    int digito = 0;
    if (texto.size() >= 35) {
        int soma = 0;
        bool numerico = true;
        for (int i = 0; i < 35 && numerico; ++i) {
            numerico = texto.at(i).isDigit() && texto.at(i).unicode() < 128;
            soma += (texto.at(i).unicode() - u'0') * (pesos.at(i).unicode() - u'0');
        }
        const int resto = soma % 11;
        digito = !numerico || resto < 2 ? 0 : 11 - resto;
    }
    return chave + QString::number(digito);
}

void TFisNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, QString& URL,
                                 QString& Servico, QString& SoapAction) {
    TConfiguracoesNFe& c = Configuracoes();
    // The authoriser is the configured state, except in the two SVC contingency modes, which have
    // sections of their own in the table.
    QString autorizador = c.WebServices().UF();
    if (c.Geral().FormaEmissao() == teSVCAN)
        autorizador = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao() == teSVCRS)
        autorizador = QStringLiteral("SVC-RS");
    Versao = VersaoDFParaNumero(c.Geral().VersaoDF());
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    TFisDFe::LerServicoDeParams(GetNomeModeloDFe(), autorizador, c.WebServices().Ambiente(),
                                LayOutParaServico(LayOutServico), Versao, URL, Servico, SoapAction);
}

QString TFisNFe::LerVersaoDeParams(TLayOut LayOutServico) {
    TConfiguracoesNFe& c = Configuracoes();
    const double versao = TFisDFe::LerVersaoDeParams(
        GetNomeModeloDFe(), c.WebServices().UF(), c.WebServices().Ambiente(),
        LayOutParaServico(LayOutServico), VersaoDFParaNumero(c.Geral().VersaoDF()));
    return VersaoComDuasCasas(versao);
}

// --- QR code ------------------------------------------------------------------

TpcnVersaoQrCode TFisNFe::AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode,
                                              TpcnVersaoDF AVersaoXML) {
    // Relies on the enum's order. XML other than 4.00 yields veqr000; for 4.00 a setting below
    // veqr100 is raised to it.
    if (AVersaoXML != ve400)
        return veqr000;
    return AVersaoQRCode > veqr100 ? AVersaoQRCode : veqr100;
}

QString TFisNFe::URLBaseQRCode(int CUF, TFisTipoAmbiente TipoAmbiente, TpcnVersaoQrCode versao) {
    // Everything below version 2 is built as version 1, so it takes the address
    // of version 1.00 (a state without one falls back to its unversioned key).
    const double numero = versao < veqr200 ? 1.00 : VersaoQrCodeParaNumero(versao);
    return LerURLDeParams(QStringLiteral("NFCe"), CodigoUFParaSigla(CUF), TipoAmbiente,
                          QStringLiteral("URL-QRCode"), numero);
}

QString TFisNFe::CSCConfigurado() {
    const QString csc = Configuracoes().Geral().CSC();
    if (csc.trimmed().isEmpty())
        throw EFisDFeException(QStringLiteral(
            "CSC não informado nas configurações: o QR Code da NFC-e (versões 1 e 2) precisa "
            "do identificador e do código CSC fornecidos pela SEFAZ."));
    return csc;
}

// Gathers the note's data and hands them to the builder for the adjusted version. Version 3 works
// without the CSC and may need a signature from the SSL object; the others ask CSCConfigurado,
// which throws when none is set. The digest is read from the note's signature, so sign the note
// first.
QString TFisNFe::GetURLQRCode(const TNFe& FNFe) {
    bool ok = false;
    const TpcnVersaoQrCode versao = AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(),
                                                        NumeroParaVersaoDF(ok, FNFe.infNFe.Versao));

    TDadosQRCode dados;
    dados.Chave = SomenteChave(FNFe.infNFe.ID);
    dados.cUF = FNFe.Ide.cUF;
    dados.Ambiente = FNFe.Ide.tpAmb;
    dados.DataHoraEmissao = DiasParaDataHora(FNFe.Ide.dEmi);
    dados.vNF = FNFe.Total.ICMSTot.vNF;
    dados.vICMS = FNFe.Total.ICMSTot.vICMS;
    dados.DigestValue = FNFe.signature.DigestValue();
    const QString documento = SoLetrasEDigitosMaiusculos(FNFe.Dest.CNPJCPF);
    dados.Destinatario =
        (FNFe.Dest.idEstrangeiro.isEmpty() ? documento : FNFe.Dest.idEstrangeiro).trimmed();

    const QString base = URLBaseQRCode(dados.cUF, dados.Ambiente, versao);
    const TGeralConfNFe& geral = Configuracoes().Geral();
    if (versao == veqr300) {
        // The tests run in turn and the last match stands; a document of 11 characters is type 2,
        // one of 14 is type 1, and with no match the type keeps its default.
        if (!FNFe.Dest.idEstrangeiro.isEmpty())
            dados.TipoDestinatario = QStringLiteral("3");
        if (documento.size() == 11)
            dados.TipoDestinatario = QStringLiteral("2");
        if (documento.size() == 14)
            dados.TipoDestinatario = QStringLiteral("1");
        const QString texto = TextoQRCodeV3(dados);
        QString assinatura;
        // The signature is made over the Cp1252 bytes of the text and just for keys that
        // QRCodeOffline accepts; otherwise an empty one is passed on.
        if (QRCodeOffline(dados.Chave))
            assinatura =
                QString::fromLatin1(SSL().CalcHash(ParaCp1252(texto), dgstSHA1, outBase64, true));
        return MontarQRCodeV3(base, texto, assinatura);
    }
    if (versao == veqr200)
        return MontarQRCodeV2(base, dados, geral.IdCSC(), CSCConfigurado());
    dados.FusoHorario = FusoHorarioDoMomento(Configuracoes().WebServices().TimeZoneConf(),
                                             CodigoUFParaSigla(dados.cUF), dados.DataHoraEmissao);
    return MontarQRCodeV1(base, dados, geral.IdCSC(), CSCConfigurado());
}

// Works from loose values instead of a loaded note, so the caller answers for their consistency
// with the key. The document version, here a number, decides through AjustarVersaoQRCode which
// layout is used.
QString TFisNFe::GetURLQRCode(int CUF, TFisTipoAmbiente TipoAmbiente, const QString& AChaveNFe,
                              const QString& Destinatario, const QDateTime& DataHoraEmissao,
                              const Currency& ValorTotalNF, const Currency& ValorTotalICMS,
                              const QString& DigestValue, double Versao) {
    bool ok = false;
    const TpcnVersaoQrCode versao =
        AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(), NumeroParaVersaoDF(ok, Versao));
    TDadosQRCode dados;
    dados.Chave = SomenteChave(AChaveNFe);
    dados.cUF = CUF;
    dados.Ambiente = TipoAmbiente;
    dados.DataHoraEmissao = DataHoraEmissao;
    dados.Destinatario = Destinatario.trimmed();
    dados.vNF = ValorTotalNF;
    dados.vICMS = ValorTotalICMS;
    dados.DigestValue = DigestValue;
    const QString base = URLBaseQRCode(CUF, TipoAmbiente, versao);
    const QString idCSC = Configuracoes().Geral().IdCSC();
    if (versao < veqr200) {
        dados.FusoHorario = FusoHorarioDoMomento(Configuracoes().WebServices().TimeZoneConf(),
                                                 CodigoUFParaSigla(CUF), DataHoraEmissao);
        return MontarQRCodeV1(base, dados, idCSC, CSCConfigurado());
    }
    return MontarQRCodeV2(base, dados, idCSC, CSCConfigurado(), versao == veqr300 ? u'3' : u'2');
}

QString TFisNFe::GetURLConsultaNFCe(int CUF, TFisTipoAmbiente TipoAmbiente, double Versao) {
    bool ok = false;
    const TpcnVersaoQrCode versao =
        AjustarVersaoQRCode(Configuracoes().Geral().VersaoQRCode(), NumeroParaVersaoDF(ok, Versao));
    // Uses the adjusted version as it is, without the step that lets URLBaseQRCode ask for 1.00
    // below version 2.
    return LerURLDeParams(QStringLiteral("NFCe"), CodigoUFParaSigla(CUF), TipoAmbiente,
                          QStringLiteral("URL-ConsultaNFCe"), VersaoQrCodeParaNumero(versao));
}

} // namespace velk
