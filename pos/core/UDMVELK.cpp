/*
 * Keeps the terminal's connections to the back office's Firebird databases and copies company
 * data, fiscal settings, stores and users into the terminal's own database. ConexaoVELK comes
 * first: it opens the link and raises ConectadoVELK, which the store and user imports and the
 * settings queries test before they start. Verifica_CNPJ then compares the companies on both sides
 * and lowers the same flag when they differ. Users are imported in two halves, with m_importacao
 * carrying the rows and the password hashes between them. Database failures are mostly logged and
 * turned into false, "NAO" or a skipped row.
 */
#include "UDMVELK.h"

#include "Func.h"
#include "UConfIni.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDialog.h"
#include "ULog.h"
#include "USenhaHash.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

const QString SIM = QStringLiteral("SIM");
const QString NAO = QStringLiteral("NAO");

// The back office's address from CONF.INI, "host:path".
TEnderecoBanco EnderecoVELK() {
    return SeparaEnderecoBanco(TDM::LeIni(ConfIni::Caminho(),
                                          QString::fromLatin1(ConfIni::SecaoLocal),
                                          QString::fromLatin1(ConfIni::CaminhoBancoVELK.nome)));
}

// A column of a row read with "SELECT *": null when the row has no such column.
QVariant Campo(const QSqlRecord& r, const char* nome) {
    const int i = r.indexOf(QString::fromLatin1(nome));
    return i < 0 ? QVariant() : r.value(i);
}

QString TextoCampo(const QSqlRecord& r, const char* nome) {
    return Campo(r, nome).toString();
}

// A text column passed on as read; null stays null.
QVariant Copia(const QSqlRecord& r, const char* nome) {
    return Campo(r, nome);
}

// An integer column as the back office keeps it (sometimes as text); throws
// when the value is not a number.
std::optional<qlonglong> Inteiro(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    // A blank text that is not null is not taken as a missing value: the conversion fails and the
    // exception below is thrown.
    bool ok = false;
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(("valor não numérico: " + v.toString()).toStdString());
    return n;
}

// The first row of a statement on a connection (empty record when none).
QSqlRecord PrimeiraLinha(const QSqlDatabase& banco, const QString& sql,
                         ParametrosSql parametros = {}) {
    QSqlQuery q = ExecutaSql(banco, sql, parametros);
    QSqlRecord r;
    // The record is copied only when a row exists. Otherwise an empty result could still carry its
    // column names, and the callers' isEmpty() checks would not notice that nothing was found.
    if (q.next())
        r = q.record();
    q.finish();
    return r;
}

// Key of this register in the back office's TERMINAL table: register 3 reads and clears the row
// "NFCE_CX3".
QString Terminal() {
    return QStringLiteral("NFCE_CX") + QString::number(CodCaixa);
}

} // namespace

namespace {

// The password hashes of the imported users. Each costs a deliberate
// fraction of a second: they are made on worker threads, several at once,
// while the calling (user-interface) thread keeps its windows painted. An
// empty text stands for a hash that could not be made.
class THashesSenhas {
public:
    // Starts as many workers as there are processors, but no more than there are passwords: with 8
    // processors, 3 passwords get 3 workers and 20 get 8. hardware_concurrency may answer 0 when
    // it cannot tell, which the lower limit of 1 covers. An empty list starts none.
    explicit THashesSenhas(std::vector<QString> senhas)
        : m_senhas(std::move(senhas)), m_hashes(m_senhas.size()) {
        const unsigned n = std::max(
            1u, std::min<unsigned>(std::thread::hardware_concurrency(), unsigned(m_senhas.size())));
        for (unsigned i = 0; i < n && !m_senhas.empty(); ++i)
            m_trabalhos.push_back(std::async(std::launch::async, [this] { Trabalha(); }));
    }
    // The workers use this object's members, so it may not go away before they have ended. For the
    // same reason it cannot be copied.
    ~THashesSenhas() { Espera(); }
    THashesSenhas(const THashesSenhas&) = delete;
    THashesSenhas& operator=(const THashesSenhas&) = delete;

    // Waits for every hash, painting the windows meanwhile.
    const std::vector<QString>& Espera() {
        // Each worker is polled in steps of 10 ms with pending events handled in between, so other
        // event handlers may run before this returns. Once the list is cleared, a second call
        // returns at once. The returned reference is valid as long as the object lives.
        for (std::future<void>& t : m_trabalhos)
            while (t.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                QCoreApplication::processEvents();
        m_trabalhos.clear();
        return m_hashes;
    }

private:
    // m_proximo++ hands out each index once, so two workers never write the same slot and m_hashes
    // needs no lock. With 3 passwords the indexes 0, 1 and 2 are worked on, and a worker that
    // draws 3 or more stops.
    void Trabalha() {
        for (size_t i = m_proximo++; i < m_senhas.size(); i = m_proximo++) {
            try {
                m_hashes[i] = GeraHashSenha(m_senhas[i]);
            } catch (const std::exception& e) {
                // The slot stays empty and the worker goes on to the next password.
                GravaLog(QStringLiteral("Importação de usuários, senha: ") + Texto(e));
            }
        }
    }

    const std::vector<QString> m_senhas;
    // Sized in the constructor and not resized afterwards, since the workers write into its slots.
    // Position i belongs to the password at position i.
    std::vector<QString> m_hashes;
    std::atomic<size_t> m_proximo{0};
    std::vector<std::future<void>> m_trabalhos;
};

} // namespace

// The back-office users read, their hashes under way.
struct TDMVELK::TImportacaoUsuarios {
    struct Usuario {
        int codigo;
        QString nome, senha;
    };
    // The order matters: hash i belongs to user i, so this list must not be sorted or filtered
    // once the hashes are started.
    std::vector<Usuario> usuarios;
    std::unique_ptr<THashesSenhas> hashes;
};

TDMVELK::TDMVELK() {
    // The main connection reconnects by itself after the start-up, a sale or
    // a dropped link closed it; the others of this thread open on first use.
    for (TConexaoFirebird* c : {&IBDataVELK, &IBDataVELKVenda, &IBDataVELKXML, &IBDataVELKKit})
        c->ReconectaAutomaticamente = true;
    // Registers the object in the global pointer through which the stock posting code reaches
    // these connections.
    DMVELK = this;
}

// The global is cleared only while it still points here, so a newer object that took its place
// stays registered.
TDMVELK::~TDMVELK() {
    // Each connection closes with its member, when this thread has it open.
    if (DMVELK == this)
        DMVELK = nullptr;
}

// ---- Connections ------------------------------------------------------------

bool TDMVELK::Pinga(TConexaoFirebird& conexao) {
    // A connection that no longer answers is opened again with its own address.
    if (conexao.Connected()) {
        // RDB$DATABASE is a Firebird system table with a single row, so the question costs next to
        // nothing. An error is not final: control goes on to the Connect below.
        try {
            ExecutaSql(conexao.Banco(), QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
            return true;
        } catch (const std::exception& e) {
            GravaLog(conexao.Nome() + QStringLiteral(" sem resposta: ") + Texto(e));
        }
    }
    // Reached by a closed connection and by one that failed the test above. Only a failure here
    // counts as no link.
    try {
        conexao.Connect();
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao conectar ") + conexao.Nome() + QStringLiteral(": ") +
                 Texto(e));
        return false;
    }
}

// Asking for the handle is the test: the constructor made this connection reopen by itself, so an
// exception means that it could not. ConectadoVELK is left unchanged.
bool TDMVELK::ConectaSeNecessario() {
    try {
        IBDataVELK.Banco();
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao conectar ao VELK: ") + Texto(e));
        return false;
    }
}

// The flag is lowered first and raised only on success, so the failing paths leave it false.
// Outside MultiEmpresa, a connection that still answers is kept as it is; otherwise the address
// from CONF.INI is put in and the connection is opened.
bool TDMVELK::ConexaoVELK() {
    ConectadoVELK = false;
    if (MultiEmpresa) {
        // The chooser has already put the company's addresses in the connections.
        ConectadoVELK = Pinga(IBDataVELK);
        return ConectadoVELK;
    }
    const TEnderecoBanco endereco = EnderecoVELK();
    if (IBDataVELK.Connected()) {
        try {
            ExecutaSql(IBDataVELK.Banco(), QStringLiteral("SELECT NOME FROM EMPRESA"));
            ConectadoVELK = true;
            return true;
        } catch (const std::exception& e) {
            // A connection the network or the server dropped is opened again
            // at once: the link is back as soon as the server answers.
            GravaLog(QStringLiteral("VELK sem resposta: ") + Texto(e));
            // Closed before the address is set again, since the next block opens it anew.
            IBDataVELK.Disconnect();
        }
    }
    try {
        IBDataVELK.Server = endereco.Servidor;
        IBDataVELK.Database = endereco.Caminho;
        IBDataVELK.Port = 3050;
        IBDataVELK.Connect();
        // The other connections receive the address after the main one has opened, and are not
        // opened here. IBDataAux is not among them: ConexaoAux sets its address, because it uses a
        // different file.
        for (TConexaoFirebird* c : {&IBDataVELKEstoque, &IBDataVELKClientes, &IBDataVELKVenda,
                                    &IBDataVELKXML, &IBDataVELKKit}) {
            c->Server = endereco.Servidor;
            c->Database = endereco.Caminho;
            c->Port = 3050;
        }
        ConectadoVELK = true;
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao conectar ao VELK: ") + Texto(e));
        return false;
    }
}

// True means that the auxiliary database answers and, outside MultiEmpresa, that it belongs to the
// terminal's company. ConectadoVELK is neither consulted nor changed.
bool TDMVELK::ConexaoAux() {
    if (MultiEmpresa)
        return Pinga(IBDataAux);
    const TEnderecoBanco endereco = EnderecoVELK();
    if (!IBDataAux.Connected()) {
        QString caminho = endereco.Caminho;
        // The auxiliary file is expected beside the main one: a path ending in VELK.FDB, in upper
        // or lower case, becomes the same folder with AUXILIAR.FDB.
        caminho.replace(QStringLiteral("VELK.FDB"), QStringLiteral("AUXILIAR.FDB"),
                        Qt::CaseInsensitive);
        IBDataAux.Server = endereco.Servidor;
        IBDataAux.Database = caminho;
        IBDataAux.Port = 3050;
        try {
            IBDataAux.Connect();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Erro ao conectar ao auxiliar do VELK: ") + Texto(e));
        }
    }
    try {
        const QSqlRecord local =
            PrimeiraLinha(DM->IBDatabase.Banco(),
                          QStringLiteral("SELECT CNPJ_EMP, RAZAO_EMP, FANTASIA_EMP FROM EMPRESA"));
        QSqlDatabase aux = IBDataAux.Banco();
        TTransacao t(aux);
        QString cnpjAux =
            PrimeiraLinha(aux, QStringLiteral("SELECT CNPJ FROM EMPRESA")).value(0).toString();
        const QString cnpjLocal = TextoCampo(local, "CNPJ_EMP");
        // An auxiliary database without a CNPJ takes the terminal's company. cnpjAux is then set
        // to the local value, so the comparison at the end succeeds without reading the row again.
        if (cnpjAux.trimmed().isEmpty()) {
            ExecutaSql(aux,
                       QStringLiteral("INSERT INTO EMPRESA (CNPJ, RAZAO_SOCIAL, NOME_FANTASIA) "
                                      "VALUES (:CNPJ, :RAZAO_SOCIAL, :NOME_FANTASIA)"),
                       {{"CNPJ", Copia(local, "CNPJ_EMP")},
                        {"RAZAO_SOCIAL", Copia(local, "RAZAO_EMP")},
                        {"NOME_FANTASIA", Copia(local, "FANTASIA_EMP")}});
            cnpjAux = cnpjLocal;
        }
        t.Commit();
        // The texts are compared as stored: the same number with punctuation on one side only
        // counts as a different company.
        return cnpjAux == cnpjLocal;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro no auxiliar do VELK: ") + Texto(e));
        return false;
    }
}

// ---- Checks -----------------------------------------------------------------

bool TDMVELK::Verifica_Versao_VELK() {
    // A missing row, a text that gives no number and a failed read all answer false, the same as a
    // version below VersaoMinimaVELK.
    try {
        const QSqlRecord r =
            PrimeiraLinha(IBDataVELK.Banco(),
                          QStringLiteral("SELECT VAL_RETORNO FROM TAB_AUXILIAR WHERE "
                                         "TITULO = :TITULO"),
                          {{"TITULO", QStringLiteral("VERSAO_VELK")}});
        if (r.isEmpty())
            return false;
        bool ok = false;
        const qlonglong versao = SomenteNumeros(r.value(0).toString()).toLongLong(&ok);
        return ok && versao >= VersaoMinimaVELK;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao verificar a versão do VELK: ") + Texto(e));
        return false;
    }
}

// Besides the answer, leaves four fields that AtualizaFrenteVELK uses to tell a terminal without
// company from a real mismatch. They are cleared first and assigned after both reads, so a failed
// read leaves them all empty.
bool TDMVELK::Verifica_CNPJ() {
    CNPJEmpresaVELK.clear();
    NomeEmpresaVELK.clear();
    CNPJEmpresaLocal.clear();
    RazaoEmpresaLocal.clear();
    try {
        const QSqlRecord velk =
            PrimeiraLinha(IBDataVELK.Banco(), QStringLiteral("SELECT CPF_CGC, NOME FROM EMPRESA"));
        const QSqlRecord local = PrimeiraLinha(
            DM->IBDatabase.Banco(), QStringLiteral("SELECT CNPJ_EMP, RAZAO_EMP FROM EMPRESA"));
        CNPJEmpresaVELK = TextoCampo(velk, "CPF_CGC");
        NomeEmpresaVELK = TextoCampo(velk, "NOME");
        CNPJEmpresaLocal = TextoCampo(local, "CNPJ_EMP");
        RazaoEmpresaLocal = TextoCampo(local, "RAZAO_EMP");
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao verificar o CNPJ do VELK: ") + Texto(e));
        // A failed read leaves ConectadoVELK as it was; a difference, or a terminal without CNPJ,
        // lowers it further down.
        return false;
    }
    // A terminal without CNPJ cannot tell its back office from any other one.
    if (!CNPJEmpresaLocal.trimmed().isEmpty() && CNPJEmpresaLocal == CNPJEmpresaVELK)
        return true;
    // With the flag down, the store and user imports and the settings queries do nothing until
    // ConexaoVELK raises it again.
    ConectadoVELK = false;
    return false;
}

// ---- Settings of the terminal -------------------------------------------------

bool TDMVELK::AtualizaFrenteVELK() {
    // The steps have a fixed order: link, company check, company data, feature flags, certificate
    // password, parameters with numbering, and last the clearing of the initial number. The
    // company data is committed by itself, so it stays even when a later step fails and the method
    // answers false.
    if (!ConexaoVELK())
        return false;
    bool primeiraVez = false;
    if (!Verifica_CNPJ()) {
        // A terminal that has no company yet (first run) takes the back
        // office's here; the link is checked again once it carries that CNPJ.
        if (!CNPJEmpresaLocal.trimmed().isEmpty() || CNPJEmpresaVELK.trimmed().isEmpty())
            return false;
        // Here the terminal has no CNPJ while the back office has one. Verifica_CNPJ has lowered
        // ConectadoVELK, which is why the link is opened and checked again once the company is
        // written.
        primeiraVez = true;
    }
    try {
        const QSqlRecord e =
            PrimeiraLinha(IBDataVELK.Banco(), QStringLiteral("SELECT * FROM EMPRESA"));
        QSqlDatabase db = DM->IBDatabase.Banco();

        // Company.
        const QVariant ibge = Campo(e, "CODIGOCIDADE");
        // Checked before the first write, so a company without a city code changes nothing on the
        // terminal.
        if (ibge.isNull() || ibge.toString().trimmed().isEmpty()) {
            MostraMensagem(QStringLiteral("Verifique Código do IBGE no cadastro da empresa no VELK "
                                          "e tente novamente!"),
                           TituloVELK(), QStringLiteral("ERRO"));
            return false;
        }
        {
            bool ok = false;
            // The first character of CRT decides: "3" gives 3, while a blank or a letter falls
            // back to 1.
            int tipo = TextoCampo(e, "CRT").trimmed().left(1).toInt(&ok);
            if (!ok)
                tipo = 1;
            // The required settings are checked inside this transaction, after the UPDATE, so a
            // missing one undoes the company data as well.
            TTransacao t(db);
            ExecutaSql(
                db,
                QStringLiteral("UPDATE EMPRESA SET CNPJ_EMP = :CNPJ_EMP, INSC_EMP = :INSC_EMP, "
                               "RAZAO_EMP = :RAZAO_EMP, FANTASIA_EMP = :FANTASIA_EMP, "
                               "END_EMP = :END_EMP, NUMERO_EMP = :NUMERO_EMP, BAI_EMP = :BAI_EMP, "
                               "CID_EMP = :CID_EMP, CODIGO_MUNICIPIO = :CODIGO_MUNICIPIO, "
                               "CEP_EMP = :CEP_EMP, EST_EMP = :EST_EMP, TEL_EMP = :TEL_EMP, "
                               "RESP_EMP = :RESP_EMP, MOSTRAR_SITCLI_PREVENDA = 'S', "
                               "CADASTRAR_CLIENTE_SEM_CPF = 'N', TIPO_EMP = :TIPO_EMP, "
                               "TIPO_CARGA_BALANCA = 0, EMAIL_CONTADOR = :EMAIL_CONTADOR"),
                {{"CNPJ_EMP", Copia(e, "CPF_CGC")},
                 {"INSC_EMP", Copia(e, "IE")},
                 {"RAZAO_EMP", TextoCampo(e, "NOME").left(60)},
                 {"FANTASIA_EMP", TextoCampo(e, "NOMEFANTASIA").left(60)},
                 {"END_EMP", Copia(e, "ENDERECO")},
                 {"NUMERO_EMP", Copia(e, "ENDNUMERO")},
                 {"BAI_EMP", Copia(e, "BAIRRO")},
                 {"CID_EMP", Copia(e, "CIDADE")},
                 {"CODIGO_MUNICIPIO", ibge},
                 {"CEP_EMP", Copia(e, "CEP")},
                 {"EST_EMP", Copia(e, "ESTADO")},
                 {"TEL_EMP", Copia(e, "TELEFONE1")},
                 {"RESP_EMP", Copia(e, "CONTATO")},
                 {"TIPO_EMP", tipo},
                 {"EMAIL_CONTADOR", Copia(e, "CONT_EMAIL")}});
            // Checked in this order, stopping at the first blank column, so the user gets one
            // message at a time.
            const struct {
                const char* coluna;
                const char* mensagem;
            } exigidos[] = {
                {"NFCE_ID_TOKEN",
                 "Verifique ID do TOKEN nas configurações da NFC-e no VELK e tente novamente!"},
                {"NFCE_TOKEN",
                 "Verifique o TOKEN nas configurações da NFC-e no VELK e tente novamente!"},
                {"NFE_NUMSERIE_CERT", "Verifique o CERTIFICADO nas configurações do Certificado no "
                                      "VELK e tente novamente!"},
            };
            for (const auto& x : exigidos)
                if (TextoCampo(e, x.coluna).trimmed().isEmpty()) {
                    // Undone before the message, so the transaction is not left open while the
                    // dialog waits for the user.
                    t.Rollback();
                    MostraMensagem(QString::fromUtf8(x.mensagem), TituloVELK(),
                                   QStringLiteral("ERRO"));
                    return false;
                }
            t.Commit();
        }
        // ConexaoVELK raises the flag that the failed check had lowered; without it the feature
        // flags below would all read as "NAO".
        if (primeiraVez && !(ConexaoVELK() && Verifica_CNPJ()))
            return false;

        // Feature flags, and the stores before the settings that switch them on.
        ProdQPS = Verificar_ConfTela(QStringLiteral("T_PROD_TDS_QPS")) == SIM;
        MultiLoja = Verificar_ConfTela(QStringLiteral("T_TRAB_LOJAS_NF")) == SIM;
        // The import runs only while the terminal has no store, so later updates leave the stores
        // and their stock alone. LOJAS, the table tested here, is filled by the second of the two
        // calls.
        if (MultiLoja &&
            PrimeiraLinha(db, QStringLiteral("SELECT FIRST 1 CODIGO FROM LOJAS")).isEmpty()) {
            ImportaEstoqueMultiloja();
            ImportaMultiloja();
        }

        // The certificate's password goes to the installation's protected
        // settings, beside the certificate folder; the database keeps no copy.
        QString erro;
        // This comes before the UPDATE that sets SENHA_CERTIFICADO to null: if the password cannot
        // be stored, the exception ends the update and the old copy is not cleared.
        if (!ConfInstalacao::GravaSenhaCertificado(TextoCampo(e, "NFE_NUMSERIE_CERT"),
                                                   TextoCampo(e, "NFE_SENHA_CERT"), &erro))
            throw std::runtime_error(("senha do certificado não gravada: " + erro).toStdString());

        // Parameters and register numbering share this transaction, so the register does not get a
        // new number without the settings that go with it.
        TTransacao t(db);
        const QVariant validade = Campo(e, "DATA_VAL_CERT");
        // NFCE_AMBIENTE becomes 1 for the exact text "Produção"; a blank or differently written
        // value becomes 2. The two feature flags are stored as "S" or "N", although the back
        // office writes "SIM".
        ExecutaSql(
            db,
            QStringLiteral(
                "UPDATE PARAMETROS SET NFCE_AMBIENTE = :NFCE_AMBIENTE, "
                "NFCE_ID_TOKEN = :NFCE_ID_TOKEN, NFCE_TOKEN = :NFCE_TOKEN, "
                "ESTADO_NFE = :ESTADO_NFE, NUMERO_SERIE_CERTIFICADO = :NUMERO_SERIE_CERTIFICADO, "
                "SENHA_CERTIFICADO = NULL, DATA_VENC_CERTIFICADO = :DATA_VENC_CERTIFICADO, "
                "CAMINHO_CERTIFICADO = :CAMINHO_CERTIFICADO, "
                "CAMINHO_LOGOMARCA_DANFE = :CAMINHO_LOGOMARCA_DANFE, "
                "SERVIDOR_SMTP = :SERVIDOR_SMTP, PORTA_SMTP = :PORTA_SMTP, "
                "USUARIO_SMTP = :USUARIO_SMTP, SENHA_SMTP = :SENHA_SMTP, "
                "SMTP_CONEXAO_SEGURA_TLS = :SMTP_CONEXAO_SEGURA_TLS, "
                "SMTP_CONEXAO_SEGURA_SSL = :SMTP_CONEXAO_SEGURA_SSL, PROD_QPS = :PROD_QPS, "
                "MULTILOJA = :MULTILOJA"),
            {{"NFCE_AMBIENTE",
              TextoCampo(e, "NFCE_AMBIENTE") == QStringLiteral("Produção") ? 1 : 2},
             {"NFCE_ID_TOKEN", Copia(e, "NFCE_ID_TOKEN")},
             {"NFCE_TOKEN", Copia(e, "NFCE_TOKEN")},
             {"ESTADO_NFE", Copia(e, "WEBSERV_UF")},
             {"NUMERO_SERIE_CERTIFICADO", Copia(e, "NFE_NUMSERIE_CERT")},
             {"DATA_VENC_CERTIFICADO",
              validade.isNull() ? QVariant() : QVariant(validade.toDate())},
             {"CAMINHO_CERTIFICADO", Copia(e, "NFE_CAMINHO_CERT")},
             {"CAMINHO_LOGOMARCA_DANFE", Copia(e, "NFCE_LOGOMARCA")},
             {"SERVIDOR_SMTP", Copia(e, "SMTP_EMP")},
             {"PORTA_SMTP", Copia(e, "PORTA_SMTP")},
             {"USUARIO_SMTP", Copia(e, "LOGIN_EMP")},
             {"SENHA_SMTP", Copia(e, "EMAIL_SENHA")},
             {"SMTP_CONEXAO_SEGURA_TLS", Copia(e, "EMAIL_USATLS")},
             {"SMTP_CONEXAO_SEGURA_SSL", Copia(e, "EMAIL_USASSL")},
             {"PROD_QPS", ProdQPS ? QStringLiteral("S") : QStringLiteral("N")},
             {"MULTILOJA", MultiLoja ? QStringLiteral("S") : QStringLiteral("N")}});

        // Terminal: series, next number and printing.
        const QSqlRecord terminal = PrimeiraLinha(
            IBDataVELK.Banco(), QStringLiteral("SELECT * FROM TERMINAL WHERE TERMINAL = :NFCE_CX"),
            {{"NFCE_CX", Terminal()}});
        // Missing, zero, negative and 1 all give 1; 57 stays 57.
        const auto pelomenos2 = [](std::optional<qlonglong> v) {
            return v && *v >= 2 ? *v : qlonglong(1);
        };
        // A value that is not a number throws in Inteiro, which abandons the parameters above too,
        // as they are not committed yet.
        qlonglong serie = pelomenos2(Inteiro(Campo(terminal, "NFCE_SERIE")));
        qlonglong numero = pelomenos2(Inteiro(Campo(terminal, "NFCE_NUM_INICIAL")));
        const auto simNao = [&](const char* coluna) {
            return TextoCampo(terminal, coluna) == SIM ? QStringLiteral("S") : QStringLiteral("N");
        };
        const QString a4 = QStringLiteral("A4");
        // Whatever is not exactly "A4", a missing terminal row included, becomes "BOBINA".
        const QString tipoImpressao =
            TextoCampo(terminal, "NFCE_TIPO_IMPRESSAO") == a4 ? a4 : QStringLiteral("BOBINA");
        const QString avisoImpressao = simNao("NFCE_AVISO_IMPRESSAO");
        const QString impressaoResumida = simNao("NFCE_IMP_RESUMIDA");

        // The back office's record of the last number issued wins over the
        // one-shot initial number.
        const QSqlRecord ultimo =
            PrimeiraLinha(IBDataVELK.Banco(),
                          QStringLiteral("SELECT VAL_RETORNO, SEQUENCIA FROM TAB_AUXILIAR "
                                         "WHERE TITULO = :TITULO"),
                          {{"TITULO", QStringLiteral("NUM_NFCE_CX") + QString::number(CodCaixa)}});
        // The stored value is the last number used, so the next is one more: 120 gives 121, while
        // a null, 0 or 1 gives 1. The series is replaced along with it, from SEQUENCIA, and a null
        // there gives 1 rather than the series of the TERMINAL row.
        if (!ultimo.isEmpty()) {
            const std::optional<qlonglong> val = Inteiro(Campo(ultimo, "VAL_RETORNO"));
            numero = val && *val >= 2 ? *val + 1 : 1;
            const std::optional<qlonglong> seq = Inteiro(Campo(ultimo, "SEQUENCIA"));
            serie = seq ? *seq : 1;
        }

        // Never a number the tax authority may already have seen: the next
        // number stays above every receipt of the company in that series.
        const QVariant maior =
            PrimeiraLinha(db,
                          QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS WHERE "
                                         "COD_EMP = :COD_EMP AND NFCE_SERIE = :NFCE_SERIE"),
                          {{"COD_EMP", CodEmpresa}, {"NFCE_SERIE", serie}})
                .value(0);
        // With a highest receipt of 130, a proposed 121 or 130 becomes 131, while 140 is kept. A
        // series without receipts gives null and leaves the number as proposed.
        if (!maior.isNull() && numero <= maior.toLongLong()) {
            GravaLog(QStringLiteral("Número da NFC-e do VELK (%1) não é maior que a última NFC-e "
                                    "da série %2 (%3): continua em %4")
                         .arg(numero)
                         .arg(serie)
                         .arg(maior.toLongLong())
                         .arg(maior.toLongLong() + 1));
            numero = maior.toLongLong() + 1;
        }
        // The series saved here must be the one used in the search above, otherwise the number
        // would have been checked against the receipts of another series.
        ExecutaSql(db,
                   QStringLiteral("UPDATE CAIXA SET NFCE_SERIE = :NFCE_SERIE, "
                                  "NFCE_NUMERO = :NFCE_NUMERO, "
                                  "NFCE_AVISO_IMPRESSAO = :NFCE_AVISO_IMPRESSAO, "
                                  "NFCE_IMP_RESUMIDA = :NFCE_IMP_RESUMIDA, "
                                  "NFCE_TIPO_IMPRESSAO = :NFCE_TIPO_IMPRESSAO "
                                  "WHERE COD_CAI = :COD_CAI AND COD_EMP = :COD_EMP"),
                   {{"NFCE_SERIE", serie},
                    {"NFCE_NUMERO", numero},
                    {"NFCE_AVISO_IMPRESSAO", avisoImpressao},
                    {"NFCE_IMP_RESUMIDA", impressaoResumida},
                    {"NFCE_TIPO_IMPRESSAO", tipoImpressao},
                    {"COD_CAI", CodCaixa},
                    {"COD_EMP", CodEmpresa}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao atualizar a NFC-e com o VELK: ") + Texto(e));
        return false;
    }

    // The initial number is used once. Cleared only after the terminal has it,
    // and at once: left for a later commit it could be taken again.
    try {
        // A failure here is only logged and the method still answers true, since the terminal
        // already has its settings. If the old initial number is read again, the check against the
        // highest receipt keeps the numbering from going back.
        QSqlDatabase velk = IBDataVELK.Banco();
        TTransacao t(velk);
        ExecutaSql(velk,
                   QStringLiteral(
                       "UPDATE TERMINAL SET NFCE_NUM_INICIAL = NULL WHERE TERMINAL = :TERMINAL"),
                   {{"TERMINAL", Terminal()}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao limpar o número inicial da NFC-e no VELK: ") + Texto(e));
    }
    return true;
}

// ---- Stores -------------------------------------------------------------------

void TDMVELK::ImportaMultiloja() {
    if (!ConectadoVELK)
        return;
    struct Loja {
        QVariant codigo, nome;
    };
    // All rows are read into memory before the terminal is touched, so a failed read leaves the
    // existing LOJAS in place.
    std::vector<Loja> lojas;
    try {
        QSqlQuery q = ExecutaSql(IBDataVELK.Banco(), QStringLiteral("SELECT * FROM LOJAS"));
        while (q.next()) {
            const QSqlRecord r = q.record();
            lojas.push_back({Campo(r, "COD_EMPRESA"), Campo(r, "NOME")});
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler as lojas do VELK: ") + Texto(e));
        return;
    }
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        {
            TTransacao t(db);
            // The removal is committed by itself, ahead of the inserts. If these then fail as a
            // whole, LOJAS stays empty, and the next AtualizaFrenteVELK with MultiLoja on imports
            // the stores again.
            ExecutaSql(db, QStringLiteral("DELETE FROM LOJAS"));
            t.Commit();
        }
        TTransacao t(db);
        for (const Loja& l : lojas) {
            // In Firebird a failed statement is undone alone and the transaction goes on, so one
            // bad store is skipped and the others are kept.
            try {
                ExecutaSql(
                    db, QStringLiteral("INSERT INTO LOJAS (CODIGO, NOME) VALUES (:CODIGO, :NOME)"),
                    {{"CODIGO", l.codigo}, {"NOME", l.nome}});
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Loja %1 não importada: ").arg(l.codigo.toString()) +
                         Texto(e));
            }
        }
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao importar as lojas do VELK: ") + Texto(e));
    }
}

void TDMVELK::ImportaEstoqueMultiloja() {
    if (!ConectadoVELK)
        return;
    // Rows are written to the terminal as they are read, so the back-office query stays open until
    // the last one.
    try {
        QSqlQuery q = ExecutaSql(IBDataVELK.Banco(), QStringLiteral("SELECT * FROM LOJA_ESTOQUE"));
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        while (q.next()) {
            const QSqlRecord r = q.record();
            try {
                // Matching on CODIGO, which holds the back office's NREG, makes a repeated import
                // update its rows instead of duplicating them. Nothing is deleted: a row gone from
                // the back office stays here.
                ExecutaSql(db,
                           QStringLiteral("UPDATE OR INSERT INTO LOJAS_ESTOQUE (CODIGO, COD_LOJA, "
                                          "COD_PRO, ESTOQUE) VALUES (:CODIGO, :COD_LOJA, "
                                          ":COD_PRO, :ESTOQUE) MATCHING (CODIGO)"),
                           {{"CODIGO", Campo(r, "NREG").toInt()},
                            {"COD_LOJA", Campo(r, "CODLOJA").toInt()},
                            {"COD_PRO", Campo(r, "CODPROD").toInt()},
                            {"ESTOQUE", ValorMonetario(Campo(r, "ESTOQUE")).ParaTextoXml(4)}});
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Estoque de loja %1 não importado: ")
                             .arg(Campo(r, "NREG").toString()) +
                         Texto(e));
            }
        }
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao importar o estoque das lojas do VELK: ") + Texto(e));
    }
}

// ---- Users ----------------------------------------------------------------------

bool TDMVELK::AtualizaUser() {
    // Runs both halves back to back. Calling them apart lets the hashes progress in the background
    // in between; the order is fixed, since the second half takes what the first one left.
    return IniciaAtualizaUser() && ConcluiAtualizaUser();
}

bool TDMVELK::IniciaAtualizaUser() {
    // Drops an import that was started and not concluded. Its hashes wait for their workers when
    // destroyed, so this may take a moment.
    m_importacao.reset();
    if (!ConectadoVELK || !Verifica_CNPJ())
        return false;
    try {
        // Built in a local first: m_importacao is set once the rows are read and the workers
        // started, so a failure leaves no half-made import behind.
        auto importacao = std::make_unique<TImportacaoUsuarios>();
        {
            QSqlQuery q = ExecutaSql(IBDataVELK.Banco(),
                                     QStringLiteral("SELECT NREG, USUARIO, SENHA FROM CONSPW"));
            while (q.next())
                importacao->usuarios.push_back(
                    {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
        }
        // Copied in the order of the users, which is what later pairs each hash with its user.
        std::vector<QString> senhas;
        for (const TImportacaoUsuarios::Usuario& u : importacao->usuarios)
            senhas.push_back(u.senha);
        importacao->hashes = std::make_unique<THashesSenhas>(std::move(senhas));
        m_importacao = std::move(importacao);
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao importar os usuários do VELK: ") + Texto(e));
        return false;
    }
}

bool TDMVELK::ConcluiAtualizaUser() {
    // Taking the import out of the member makes it usable once: a second call finds null and
    // answers false. It is released when this method ends, on failure too.
    const std::unique_ptr<TImportacaoUsuarios> importacao = std::move(m_importacao);
    if (!importacao)
        return false;
    // Runs one step and turns its failure into a log entry. The steps share a transaction, and
    // Firebird undoes just the failed statement, so the rest of the import can still be committed.
    const auto ignora = [](const char* oque, auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            GravaLog(QStringLiteral("Importação de usuários, %1: %2")
                         .arg(QString::fromUtf8(oque), Texto(e)));
        }
    };
    try {
        const auto& usuarios = importacao->usuarios;
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);

        // Sellers that never sold are dropped; seller 1 always stays.
        std::vector<int> vendedores;
        {
            // The codes are collected first because the loop below deletes from the same table.
            QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT COD_VEND FROM VENDEDOR WHERE "
                                                        "COD_VEND <> 1 ORDER BY COD_VEND"));
            while (q.next())
                vendedores.push_back(q.value(0).toInt());
        }
        for (int v : vendedores)
            ignora("vendedor sem vendas", [&] {
                // One sale is enough to keep him: no need to count them all.
                const QSqlRecord venda = PrimeiraLinha(
                    db,
                    QStringLiteral("SELECT FIRST 1 COD_VEN FROM VENDAS WHERE COD_VEND = :COD_VEND"),
                    {{"COD_VEND", v}});
                // A seller dropped here is created again further down when a back-office user has
                // the same code, so the ones that stay away have neither sales nor a user.
                if (venda.isEmpty())
                    ExecutaSql(db,
                               QStringLiteral("DELETE FROM VENDEDOR WHERE COD_VEND = :COD_VEND"),
                               {{"COD_VEND", v}});
            });

        // Waits for the remaining hashes with the transaction already open, while window events go
        // on being handled.
        const std::vector<QString>& hashSenha = importacao->hashes->Espera();
        for (size_t i = 0; i < usuarios.size(); ++i) {
            const TImportacaoUsuarios::Usuario& u = usuarios[i];
            ignora("usuário", [&] {
                const bool existe =
                    !PrimeiraLinha(db,
                                   QStringLiteral("SELECT COD_USU, NOME_USU FROM USUARIO "
                                                  "WHERE COD_USU = :COD_USU"),
                                   {{"COD_USU", u.codigo}})
                         .isEmpty();
                // The login compares hashes: the terminal never keeps the password itself.
                const QString& hash = hashSenha[i];
                // Neither statement below runs then, so a known user keeps the old password and an
                // unknown one is not created. The register and seller steps that follow are
                // separate and still run.
                if (hash.isEmpty())
                    throw std::runtime_error("hash da senha não gerado");
                // An unknown code with an empty name goes to the UPDATE, which finds no row, so no
                // nameless user is created.
                if (!existe && !u.nome.isEmpty())
                    ExecutaSql(db,
                               QStringLiteral("INSERT INTO USUARIO (COD_USU, NOME_USU, SENHA_USU, "
                                              "COD_GRUPO, OPERADOR_CAIXA) VALUES (:COD_USU, "
                                              ":NOME_USU, :SENHA_USU, 1, 'S')"),
                               {{"COD_USU", u.codigo}, {"NOME_USU", u.nome}, {"SENHA_USU", hash}});
                else
                    ExecutaSql(db,
                               QStringLiteral("UPDATE USUARIO SET NOME_USU = :NOME_USU, "
                                              "SENHA_USU = :SENHA_USU WHERE COD_USU = :COD_USU"),
                               {{"NOME_USU", u.nome}, {"SENHA_USU", hash}, {"COD_USU", u.codigo}});
            });
            ignora("caixa do usuário", [&] {
                // The same key serves the search and the insert, so an existing link is not
                // duplicated. The company part is the constant 1.
                const ParametrosSql chave = {
                    {"COD_EMP", 1}, {"COD_CAI", CodCaixa}, {"COD_USU", u.codigo}};
                if (PrimeiraLinha(db,
                                  QStringLiteral("SELECT * FROM CAIXA_USUARIOS WHERE COD_EMP = "
                                                 ":COD_EMP AND COD_CAI = :COD_CAI AND "
                                                 "COD_USU = :COD_USU"),
                                  chave)
                        .isEmpty())
                    ExecutaSql(db,
                               QStringLiteral("INSERT INTO CAIXA_USUARIOS (COD_EMP, COD_CAI, "
                                              "COD_USU) VALUES (:COD_EMP, :COD_CAI, :COD_USU)"),
                               chave);
            });
            // Seller 1 is left as the terminal has it, in line with the cleanup above, which
            // spares that code too.
            if (u.codigo == 1)
                continue;
            // The user also becomes a seller under the same code. A seller that exists takes the
            // user's name and is made active again.
            ignora("vendedor", [&] {
                if (PrimeiraLinha(db,
                                  QStringLiteral("SELECT COD_VEND, NOME_VEND FROM VENDEDOR "
                                                 "WHERE COD_VEND = :COD_VEND"),
                                  {{"COD_VEND", u.codigo}})
                        .isEmpty())
                    ExecutaSql(db,
                               QStringLiteral("INSERT INTO VENDEDOR (COD_VEND, NOME_VEND, "
                                              "ATIVO_VEND) VALUES (:COD_VEND, :NOME_VEND, 'S')"),
                               {{"COD_VEND", u.codigo}, {"NOME_VEND", u.nome}});
                else
                    ExecutaSql(db,
                               QStringLiteral("UPDATE VENDEDOR SET NOME_VEND = :NOME_VEND, "
                                              "ATIVO_VEND = 'S' WHERE COD_VEND = :COD_VEND"),
                               {{"NOME_VEND", u.nome}, {"COD_VEND", u.codigo}});
            });
        }
        // Written in the same transaction as the users, so the parameter is stored only together
        // with the import.
        ignora("importação automática", [&] {
            ExecutaSql(
                db, QStringLiteral("UPDATE PARAMETROS SET IMPORTA_USER_AUTO = :IMPORTA_USER_AUTO"),
                {{"IMPORTA_USER_AUTO", QStringLiteral("S")}});
        });
        // Steps that were logged and skipped do not prevent this commit. True therefore means that
        // the import ran to its end, not that every user was taken over.
        t.Commit();
        return true;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao importar os usuários do VELK: ") + Texto(e));
        return false;
    }
}

// ---- Feature flags ----------------------------------------------------------------

QString TDMVELK::Verificar_ConfTela(const QString& Sigla) {
    // Doubt counts as off: no link, a failed connection, a missing setting and a read error all
    // answer "NAO". ConectadoVELK is tested first, so a terminal known to be without the link does
    // not try to connect at every query.
    if (!ConectadoVELK || !ConectaSeNecessario())
        return NAO;
    try {
        const QSqlRecord r = PrimeiraLinha(
            IBDataVELK.Banco(), QStringLiteral("SELECT STATUS FROM CONFTELA WHERE SIGLA = :SIGLA"),
            {{"SIGLA", Sigla}});
        // The match is exact, so "sim" in lower case counts as "NAO". The answer is one of two
        // texts, which lets callers compare with "SIM" alone.
        return !r.isEmpty() && r.value(0).toString() == SIM ? SIM : NAO;
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler a configuração %1 do VELK: ").arg(Sigla) + Texto(e));
        return NAO;
    }
}

void TDMVELK::Cad_ConfTela(const QString& Sigla, const QString& Descricao, const QString& Status) {
    // Adds a setting that the back office does not have yet. One that exists keeps its description
    // and status, whatever is passed in: the method then leaves without writing.
    if (!ConectadoVELK || !ConectaSeNecessario())
        return;
    try {
        QSqlDatabase velk = IBDataVELK.Banco();
        TTransacao t(velk);
        if (!PrimeiraLinha(velk, QStringLiteral("SELECT NREG FROM CONFTELA WHERE SIGLA = :SIGLA"),
                           {{"SIGLA", Sigla}})
                 .isEmpty())
            return;
        // The next NREG is the highest plus one: 41 gives 42, and an empty table starts at 1. It
        // is read in the same transaction as the insert that uses it.
        const QVariant maior =
            PrimeiraLinha(velk, QStringLiteral("SELECT MAX(NREG) AS VNREG FROM CONFTELA")).value(0);
        ExecutaSql(velk,
                   QStringLiteral("INSERT INTO CONFTELA (NREG, SIGLA, DESCRICAO, STATUS) "
                                  "VALUES (:NREG, :SIGLA, :DESCRICAO, :STATUS)"),
                   {{"NREG", maior.isNull() ? 1 : maior.toInt() + 1},
                    {"SIGLA", Sigla},
                    {"DESCRICAO", Descricao.left(60)},
                    {"STATUS", Status}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao cadastrar a configuração %1 no VELK: ").arg(Sigla) +
                 Texto(e));
    }
}
