#pragma once
// The versioned upgrade of the terminal database: every step from the
// delivered build up to the program's, run by the upgrade window in two
// passes (one that counts the work for the progress bar, one that does it).
// SYSTEM.build records the last step done, so an interrupted upgrade resumes
// at the first step not recorded.
#include "UBanco.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

// Authorisation of a stored NFC-e as its XML file holds it.
struct TAutorizacaoNFCe {
    QDateTime DataHora;
    QString Chave;
};

// A statement that failed for a reason the upgrade cannot pass over: the
// chain stops at that step.
class EEtapaAtualizacao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRestruturaBanco {
public:
    // What the chain uses of the back-office data module.
    struct TRetaguarda {
        std::function<bool()> ConexaoVELK;
        // The open back-office connection (after ConexaoVELK succeeded).
        std::function<QSqlDatabase()> Banco;
        std::function<QString(const QString& Sigla)> Verificar_ConfTela;
        std::function<void(const QString& Sigla, const QString& Descricao, const QString& Status)>
            Cad_ConfTela;
    };

    // `conexao`: the upgrade window's own connection to the terminal database,
    // already connected. `buildBanco`: SYSTEM.build read when the window was
    // created.
    TRestruturaBanco(TConexaoFirebird& conexao, int buildBanco);

    // The back office of the chain: the back-office data module DMVELK unless
    // replaced.
    TRetaguarda Retaguarda;
    // Reads the authorisation of the NFC-e whose XML file the fiscal component
    // keeps for that sale date and key (step below 1046); none yet.
    std::function<std::optional<TAutorizacaoNFCe>(const QDate& DataVenda, const QString& Chave)>
        CarregaAutorizacaoNFCe;

    // ---- Progress: the window's labels and bar --------------------------------
    std::function<void(const QString&)> AoMostrarAtividade;   // Label3
    std::function<void(int)> AoContarComandos;                // Label7 (statements run)
    std::function<void(const QString&)> AoMostrarRegistro;    // Label7 during an import
    std::function<void(int Posicao, int Maximo)> AoProgredir; // ProgressBar3

    // One pass over the chain: the first call counts, the next ones run.
    void Avancar();
    // One statement (counted, or run and committed).
    void ComandosSQL(const QString& SQLc, ParametrosSql parametros = {});
    // Records a build in SYSTEM.
    void AtualizaVersao(int vVERSAO_NOVA);
    // Tax-estimate tables of the company's state into NCM.
    void AtualizaIBPT(int vVersaoIBPT, const QString& VersaoIBPT, const QString& NomeExtTabelaMG,
                      const QString& NomeExtTabelaES, const QString& NomeExtTabelaRJ);
    void GravarIBPT(const QString& Tabela, const QString& Estado);
    // Discount apportionment of one sale item (offered; the chain does not call it).
    bool Atualiza_Rateio_Prod(int CodVenda, int vOrdem, int Prod_cProd,
                              const velk::Currency& vPercDesc_item,
                              const velk::Currency& vValorDesc_item,
                              const velk::Currency& vValor_Liquido);

    int BuildBanco = 0;
    int ExecutandoComandos = 0;
    int TotalPassos = 0;
    int ComandosExecutados = 0;

    // Set when a statement stopped the chain: the step and the driver's text.
    int EtapaInterrompida = 0;
    QString ErroInterrupcao;

private:
    bool Contando() const { return ExecutandoComandos == 0; }
    QSqlDatabase Banco() const;
    QSqlDatabase BancoDM() const;
    void Avanca();
    void Atividade(const QString& texto);
    void Dados(const std::function<void()>& trabalho);
    void Etapa(int limite, int gravado, const std::function<void()>& passos);
    void PassosAte1076();
    void PassosAte1143();
    void PassosAte1271();
    void PassosAte1271Final();

    // Helpers shared by several steps.
    void InsereFormaPagamento(int codigo, const char* descricao, const char* tipo,
                              const char* pafEcf, const char* indice);
    void LinhaDoTerminal(const QString& sql, ParametrosSql parametros);
    void SemRetaguarda(const QString& legenda, bool doNFCe = false);
    bool ConectaRetaguarda();
    void ComandosRetaguarda(const QStringList& comandos);
    void ApagaArquivo(const QString& relativo);
    void CriaPasta(const QString& relativo);
    void SetGenerator(const QSqlDatabase& banco, const char* gerador, const QVariant& valor);
    // Changes VENDAS.NFCE_RETORNO from BLOB to the text domain of the base.
    void RetornoComoTexto();

    TConexaoFirebird& m_conexao;
    int m_etapa = 0;
    int m_posicao = 0;
};

// What Firebird answers when a statement meets its work already done: an
// object (column, table, generator, trigger, constraint, seed row) that
// already exists, or one to be dropped that is already gone.
bool ErroObjetoJaExiste(const QString& erro);
bool ErroObjetoInexistente(const QString& erro);

// The program folder plus a path written the Windows way ("Skin\logo.jpg").
QString CaminhoNaPastaPrograma(const QString& relativo);

// Brings the terminal database of CONF.INI (CaminhoBancoServer, Empresa,
// Caixa) up to the last build, with the back office of CaminhoBancoVELK, as
// the upgrade window does at start-up. Gives the build the database has at the
// end, or -1 when it cannot be reached or read.
int AtualizaBancoTerminal();
