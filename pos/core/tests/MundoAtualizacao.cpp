/*
 * Builds the surroundings in which the database update chain runs: a terminal database, a back
 * office database, the installation's settings and the global variables the program reads. The
 * constructor prepares files and databases, conecta() opens the program's connections on first
 * use, and roda() connects, builds a chain and advances it. The valor methods read single values
 * through separate connections, so a test can look at what the chain left behind.
 */
#include "MundoAtualizacao.h"

#include "TerminalTeste.h"
#include "UCaminhos.h"
#include "USenhaHash.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

namespace teste {

namespace {

// Returns an invalid QVariant when the query fails or has no row. Finishing the query and
// committing ends the read transaction, so it does not stay open on tables the chain may alter and
// the next read sees newer data.
QVariant PrimeiroValor(QSqlDatabase db, const QString& consulta) {
    QSqlQuery q(db);
    QVariant v;
    if (q.exec(consulta) && q.next())
        v = q.value(0);
    q.finish();
    db.commit();
    return v;
}

} // namespace

MundoAtualizacao::MundoAtualizacao(bool demo, const QString& confExtra, bool comRetaguarda) {
    m_terminal = std::make_unique<velk::teste::BancoTerminalTeste>(demo);
    velk::teste::OpcoesRetaguarda opcoes;
    // A back office before any NFC-e terminal met it (the demo shop's rows
    // already assume the NFC-e columns), with a few cities.
    opcoes.colunasNFCe = false;
    m_retaguarda = std::make_unique<velk::teste::BancoRetaguardaTeste>(opcoes);
    // (A death test's child finds them in its parent's database.)
    if (!m_retaguarda->doPai())
        m_retaguarda->executaSql(QStringLiteral(
            "INSERT INTO CIDADES (NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, NOMECIDADE, SIGLA, "
            "NOME_UF) VALUES (1, 31, 3106200, 'BELO HORIZONTE', 'XX', 'OUTRO');\n"
            "INSERT INTO CIDADES (NREG, IBGE_CODIGO_UF, IBGE_CODIGO_CIDADE, NOMECIDADE) "
            "VALUES (2, 33, 3304557, 'RIO DE JANEIRO');\n"));

    // The installation: administrator code and password hashes, mail defaults.
    {
        const QString arquivo = velk::RaizVelk() + QStringLiteral("/etc/velk.ini");
        QDir().mkpath(velk::RaizVelk() + QStringLiteral("/etc"));
        QFile f(arquivo);
        // Truncate discards any settings left by an earlier world in the same root.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("[Banco]\nUsuario=%1\nSenha=%2\n[Seguranca]\nCodAdministrador=%3\n"
                               "SenhaAdministrador=%4\nSenhaAdministradorReset=%5\n"
                               "[Email]\nServidor=smtp.exemplo.com.br\nConta=nfce@exemplo.com.br\n"
                               "Senha=%6\n[Atualizacao]\nCPFProvisorio=11111111111\n")
                    .arg(velk::teste::UsuarioBancoTeste(), velk::teste::SenhaBancoTeste())
                    .arg(AdministradorTeste)
                    .arg(GeraHashSenha(QStringLiteral("inicial")),
                         GeraHashSenha(QStringLiteral("redefinida")), SenhaMailTeste)
                    .toUtf8());
    }
    // Without a back office the path points to a database that does not exist, so connecting to it
    // fails. confExtra comes last and so continues the [ConfiguracaoLocal] section unless it opens
    // another.
    EscreveConfIni(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=127.0.0.1:%1\n"
                                  "CaminhoBancoVELK=%2\nEmpresa=1\nCaixa=1\n")
                       .arg(m_terminal->caminho(),
                            comRetaguarda ? m_retaguarda->endereco()
                                          : QStringLiteral("127.0.0.1:/nao/existe/VELK.FDB")) +
                   confExtra);

    CodEmpresa = 1;
    CodCaixa = 1;
    MultiEmpresa = false;
    AtualizaBanco = QStringLiteral("S");
}

void MundoAtualizacao::conecta() {
    // Lets roda() be called repeatedly on the same connections.
    if (m_dm)
        return;
    m_dm = std::make_unique<TDM>();
    m_dm->IBDatabase.Server = QStringLiteral("127.0.0.1");
    m_dm->IBDatabase.Database = m_terminal->caminho();
    m_dm->IBDatabase.Connect();
    m_dmvelk = std::make_unique<TDMVELK>();
    m_janela.Server = QStringLiteral("127.0.0.1");
    m_janela.Database = m_terminal->caminho();
    m_janela.Connect();
}

MundoAtualizacao::~MundoAtualizacao() {
    // Takes down in the reverse order of conecta().
    m_janela.Disconnect();
    m_dmvelk.reset();
    m_dm.reset();
}

QVariant MundoAtualizacao::valor(const QString& consulta) {
    return PrimeiroValor(m_terminal->conexao(), consulta);
}

QVariant MundoAtualizacao::valorRetaguarda(const QString& consulta) {
    return PrimeiroValor(m_retaguarda->conexao(), consulta);
}

std::unique_ptr<TRestruturaBanco> MundoAtualizacao::roda(int buildBanco) {
    conecta();
    auto cadeia = std::make_unique<TRestruturaBanco>(m_janela, buildBanco);
    // The counters describe a single run, so they start again here.
    maximoProgresso = 0;
    avancos = 0;
    // The raw pointer stays valid when the chain is handed to the caller, as only its ownership
    // moves. The callback also holds this, so the world must outlive any further use of the chain.
    cadeia->AoProgredir = [this, c = cadeia.get()](int posicao, int maximo) {
        if (c->ExecutandoComandos == 1 && maximo == c->TotalPassos && posicao > 1) {
            maximoProgresso = maximo;
            ++avancos;
        }
    };
    cadeia->Avancar();
    cadeia->Avancar();
    return cadeia;
}

} // namespace teste
