/*
 * Fills a copy of the demo terminal database with a year of generated sales and keeps the result
 * in the build tree for later runs. PastaModelo hashes the demo model's key, the filling script
 * and today's date, and under a lock file rebuilds the folder when the stored hash differs. For
 * the rebuild, ConstroiModelo runs the script through isql with forced writes off, checks the row
 * counts and copies the three databases into a side folder, which PastaModelo renames into place.
 * PreencheVendas runs the same script, with a count of its own, on a database the caller names.
 */
#include "BaseVendasBench.h"

#include "BancoTeste.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <stdexcept>

namespace velk::teste {

namespace {

const QString Terminal = QStringLiteral("FRENTE.FDB");
const QString Retaguarda = QStringLiteral("VELK.FDB");
const QString Auxiliar = QStringLiteral("AUXILIAR.FDB");
// Holds the hash the folder was built for, as hex text; PastaModelo compares it with the hash it
// works out now to decide whether to rebuild.
const QString ArquivoChave = QStringLiteral("chave");
const QString ArquivoTempo = QStringLiteral("segundos");

// Set at the end of ConstroiModelo, so it stays 0 in a process that found the folder already up to
// date.
double Segundos = 0;

[[noreturn]] void Falha(const QString& texto) {
    throw std::runtime_error(texto.toStdString());
}

// Cash sessions, additions and withdrawals of the days from %1 down to %2
// days before today, and their sales; the next number of each series
// travels in CAIXA.NFCE_NUMERO from one block to the next.
const char* const BlocoDias = R"(EXECUTE BLOCK AS
  DECLARE D INTEGER = %1;
  DECLARE DFIM INTEGER = %2;
  DECLARE HOJE DATE;
  DECLARE DIA DATE;
  DECLARE DFECHA DATE;
  DECLARE HFECHA TIME;
  DECLARE CNPJ VARCHAR(20);
  DECLARE QTD INTEGER;
  DECLARE J INTEGER;
  DECLARE ORD INTEGER;
  DECLARE V INTEGER;
  DECLARE CAI INTEGER;
  DECLARE USU INTEGER;
  DECLARE NUM INTEGER;
  DECLARE NUM1 INTEGER;
  DECLARE NUM2 INTEGER;
  DECLARE N INTEGER;
  DECLARE I INTEGER;
  DECLARE P INTEGER;
  DECLARE CANC INTEGER;
  DECLARE Q NUMERIC(18,4);
  DECLARE LIQ NUMERIC(18,2);
  DECLARE TOTAL NUMERIC(18,2);
  DECLARE PAGO NUMERIC(18,2);
  DECLARE MOM TIMESTAMP;
  DECLARE CHAVE VARCHAR(44);
  DECLARE NOME VARCHAR(80);
  DECLARE REF VARCHAR(5);
  DECLARE CSTE CHAR(3);
  DECLARE CSTF CHAR(3);
  DECLARE CSOSN VARCHAR(3);
  DECLARE ICMSE INTEGER;
  DECLARE ICMSF INTEGER;
  DECLARE NCM VARCHAR(8);
  DECLARE CFOPE INTEGER;
  DECLARE CFOPF INTEGER;
  DECLARE PRECO NUMERIC(18,4);
  DECLARE CUSTO NUMERIC(18,4);
  DECLARE PIS CHAR(3);
  DECLARE COFINS CHAR(3);
BEGIN
  HOJE = CURRENT_DATE;
  SELECT CNPJ_EMP FROM EMPRESA WHERE COD_EMP = 1 INTO :CNPJ;
  SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 1 AND COD_EMP = 1 INTO :NUM1;
  SELECT NFCE_NUMERO FROM CAIXA WHERE COD_CAI = 2 AND COD_EMP = 1 INTO :NUM2;
  WHILE (D >= DFIM) DO
  BEGIN
    DIA = DATEADD(-D DAY TO HOJE);
    DFECHA = NULL;
    HFECHA = NULL;
    IF (D > 0) THEN
    BEGIN
      DFECHA = DIA;
      HFECHA = TIME '20:10:00';
    END
    CAI = 1;
    WHILE (CAI <= 2) DO
    BEGIN
      INSERT INTO ABRE_FECHA_CAIXA (CODIGO, COD_EMP, COD_CAI, COD_USU, DATA_ABRE, HORA_ABRE,
        DATA_FECHA, HORA_FECHA)
      VALUES (GEN_ID(GNT_COD_ABRE_FECHA_CAIXA, 1), 1, :CAI, :CAI + 1, :DIA, TIME '07:50:00',
        :DFECHA, :HFECHA);
      INSERT INTO SUPRIMENTOS_ECF (CODIGO, DATA_HORA, COO, COD_CAI, COD_EMP, VALOR,
        FORMA_PAGAMENTO, COD_USU)
      VALUES (GEN_ID(GNT_COD_SUPRIMENTOS_ECF, 1), DATEADD(28500 SECOND TO CAST(:DIA AS TIMESTAMP)),
        0, :CAI, 1, 100, 'DINHEIRO', :CAI + 1);
      INSERT INTO SANGRIAS_ECF (CODIGO, DATA_HORA, COO, COD_CAI, COD_EMP, VALOR, COD_USU)
      VALUES (GEN_ID(GNT_COD_SANGRIAS_ECF, 1), DATEADD(50400 SECOND TO CAST(:DIA AS TIMESTAMP)),
        0, :CAI, 1, 200, :CAI + 1);
      CAI = CAI + 1;
    END
    -- The year's sales spread evenly: those of the days up to this one end
    -- at (days so far) * %3 / 365.
    QTD = ((365 - D) * %3) / 365 - ((364 - D) * %3) / 365;
    J = 0;
    WHILE (J < QTD) DO
    BEGIN
      ORD = ((364 - D) * %3) / 365 + J + 1;
      V = GEN_ID(GNT_COD_VENDA, 1);
      MOM = DATEADD(28800 + (J * 43200) / QTD SECOND TO CAST(DIA AS TIMESTAMP));
      CAI = IIF(MOD(ORD, 6) = 0, 2, 1);
      USU = CAI + 1;
      CANC = IIF(MOD(ORD, 97) = 0, 1, 0);
      -- Pairs of sales hold 20 items (10 + k and 10 - k): 10 a sale.
      N = IIF(MOD(ORD, 2) = 1, 10 + MOD((ORD - 1) / 2, 10), 10 - MOD((ORD - 1) / 2, 10));
      TOTAL = 0;
      I = 1;
      WHILE (I <= N) DO
      BEGIN
        P = 1 + MOD(ORD * 7 + I * 13, 36);
        Q = IIF(MOD(ORD + I, 5) = 0, 2, 1);
        SELECT NOME_PRO, REF, CST_CF_EST, CST_CF_FORA, CSOSN, ICMS_CF_EST, ICMS_CF_FORA, COD_NCM,
               CFOP_VENDAS_CF_EST, CFOP_VENDAS_CF_FORA, VALOR_PRO, PRECO_CUSTO, CST_PIS, CST_COFINS
          FROM PRODUTO WHERE COD_PRO = :P
          INTO :NOME, :REF, :CSTE, :CSTF, :CSOSN, :ICMSE, :ICMSF, :NCM, :CFOPE, :CFOPF, :PRECO,
               :CUSTO, :PIS, :COFINS;
        LIQ = CAST(Q * PRECO AS NUMERIC(18,2));
        INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, DESCONTO, COD_EMP, QUANT, VALOR,
          VALOR_CUSTO, PRODUTO_PROMOCAO, CANCELADO, VENDA_CANCELADA, COD_VEND, STATUS_EXPORTA,
          NOME_PRO_V, REF_V, CST_CF_EST_V, CST_CF_FORA_V, CSOSN_V, ICMS_CF_EST_V, ICMS_CF_FORA_V,
          COD_NCM_V, CFOP_VENDAS_CF_EST_V, CFOP_VENDAS_CF_FORA_V, RATEIO_PERCDESC,
          RATEIO_VALORDESC, VALOR_LIQUIDO, CST_PIS, CST_COFINS)
        VALUES (:V, :P, :I, 0, 1, :Q, :PRECO, :CUSTO, 'N', 0, :CANC, :USU, 1, :NOME, :REF, :CSTE,
          :CSTF, :CSOSN, :ICMSE, :ICMSF, :NCM, :CFOPE, :CFOPF, 0, 0, :LIQ, :PIS, :COFINS);
        TOTAL = TOTAL + LIQ;
        I = I + 1;
      END
      IF (CAI = 1) THEN
      BEGIN
        NUM = NUM1;
        NUM1 = NUM1 + 1;
      END
      ELSE
      BEGIN
        NUM = NUM2;
        NUM2 = NUM2 + 1;
      END
      CHAVE = '31' || LPAD(MOD(EXTRACT(YEAR FROM DIA), 100), 2, '0') ||
              LPAD(EXTRACT(MONTH FROM DIA), 2, '0') || LPAD(TRIM(CNPJ), 14, '0') || '65' ||
              LPAD(CAI, 3, '0') || LPAD(NUM, 9, '0') || '1' ||
              LPAD(MOD(ORD * 7919, 100000000), 8, '0') || MOD(ORD, 10);
      INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, DATA_HORA_INS, COD_EMP, COD_CAI,
        COD_CLI, COD_USU, COD_VEND, COD_TPV, CUPOM_FISCAL_VEN, DESCONTO_VEN, TOTAL_VEN,
        CANCELADA_VEN, R04_NOME_CLIENTE, STATUS_EXPORTA, EXPORTA_CANCELADA, IMPORTADO_NFE,
        NFCE_NUM, NFCE_SERIE, CHAVE_NFCE, NFCE_PROTOCOLO, NFCE_CANCELADA, OFFLINE,
        NFCE_AMBIENTE, NFCE_STATUS, NFCE_CSTAT, NFCE_RETORNO, NFCE_DATA_AUT, NFCE_VERSAO,
        EXPORTADO_VELK, NUM_ENVIOS)
      VALUES (:V, :DIA, :MOM, :MOM, 1, :CAI, 1, :USU, :USU, 1, 0, 0, :TOTAL, :CANC,
        'VENDA AO CONSUMIDOR', 1, :CANC, 'N', :NUM, :CAI, :CHAVE,
        '131' || LPAD(MOD(EXTRACT(YEAR FROM :DIA), 100), 2, '0') || LPAD(:ORD, 10, '0'),
        IIF(:CANC = 1, 'S', 'N'), 0, 'Homologação', IIF(:CANC = 1, 'Cancelada', 'Autorizada'),
        IIF(:CANC = 1, 135, 100),
        IIF(:CANC = 1, 'Evento registrado e vinculado a NF-e', 'Autorizado o uso da NF-e'),
        DATEADD(3 SECOND TO :MOM), '4.00', 'S', 1);
      IF (MOD(ORD, 3) = 0) THEN
        INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (:V, 4, :TOTAL);
      ELSE IF (MOD(ORD, 3) = 1) THEN
        INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (:V, 1, :TOTAL);
      ELSE
      BEGIN
        PAGO = (TRUNC(TOTAL / 10) + 1) * 10;
        INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (:V, 1, :PAGO);
        INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR)
        VALUES (:V, 2, :PAGO - :TOTAL);
      END
      J = J + 1;
    END
    D = D - 1;
  END
  UPDATE CAIXA SET NFCE_NUMERO = :NUM1 WHERE COD_CAI = 1 AND COD_EMP = 1;
  UPDATE CAIXA SET NFCE_NUMERO = :NUM2 WHERE COD_CAI = 2 AND COD_EMP = 1;
END^
COMMIT^
)";

// The whole filling: the second terminal, the year in blocks of about a
// month (each committed), then fresh index statistics, as a shop's database
// has after a restore.
QString ScriptPreenchimento(int vendas) {
    // Terminal 2 must exist, and be committed, before the first block: each block reads the next
    // number of both terminals from CAIXA and writes it back at its end. Terminal 1 comes with the
    // demo model and goes on from the number stored there. The terminator changes to ^ because the
    // blocks hold semicolons of their own.
    QString s = QStringLiteral(
        "INSERT INTO CAIXA (COD_CAI, COD_EMP, DESC_CAI, NFCE_SERIE, NFCE_NUMERO, ATIVO) "
        "VALUES (2, 1, 'CAIXA 02', 2, 1, 'N');\nCOMMIT;\nSET TERM ^ ;\n");
    // Ten blocks: the first covers days 364 to 328, the next starts at 327, and the last runs from
    // 31 to 0, where qMax stops it from going past today. The day quotas come from differences of
    // rounded-down running totals, so they add up exactly: with 100,000 sales, day 364 gets 273,
    // day 363 gets 547 - 273 = 274, and the last day ends at 100,000. Each arg call fills every
    // place of the lowest marker left, so the order is first day, last day, count.
    for (int d = 364; d >= 0; d -= 37)
        s += QString::fromLatin1(BlocoDias).arg(d).arg(qMax(d - 36, 0)).arg(vendas);
    // Firebird does not refresh index selectivity as rows are inserted; without this step the
    // optimizer would plan queries from the figures of the nearly empty tables. SET STATISTICS is
    // not a PSQL statement, hence EXECUTE STATEMENT, and the double quotes keep each index name
    // exactly as stored.
    s += QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I VARCHAR(63); BEGIN\n"
        "  FOR SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "INTO :I DO\n"
        "    EXECUTE STATEMENT 'SET STATISTICS INDEX \"' || I || '\"';\n"
        "END^\nCOMMIT^\nSET TERM ; ^\n");
    return s;
}

// SQL string literal: inner quotes are doubled, so a'b becomes 'a''b'.
QString Literal(const QString& s) {
    QString r = s;
    r.replace(u'\'', QStringLiteral("''"));
    return u'\'' + r + u'\'';
}

// isql on a script against `banco`, without the tests' time limit: the
// filling takes minutes on a loaded machine.
void RodaIsqlLongo(const QString& banco, const QString& script) {
    const QString conexao = QStringLiteral("CONNECT %1 USER %2 PASSWORD %3;\n")
                                .arg(Literal(QStringLiteral("127.0.0.1:") + banco),
                                     Literal(UsuarioBancoTeste()), Literal(SenhaBancoTeste()));
    QString saida;
    if (RodaIsql(conexao + script, &saida, -1) != 0)
        Falha(QStringLiteral("preenchimento falhou: ") + saida);
}

// Forced writes off while the database is filled (one synchronous write per
// page would make the filling slow), back on afterwards as a shop runs it.
void EscritaForcada(const QString& banco, bool ligada) {
    QProcess gfix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Firebird's tools read the user and password from these two variables, which keeps them off
    // gfix's command line.
    env.insert(QStringLiteral("ISC_USER"), UsuarioBancoTeste());
    env.insert(QStringLiteral("ISC_PASSWORD"), SenhaBancoTeste());
    gfix.setProcessEnvironment(env);
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-write"), ligada ? QStringLiteral("sync") : QStringLiteral("async"),
                QStringLiteral("127.0.0.1:") + banco});
    // Ten seconds to start and two minutes to finish; a timeout, a crash and a non-zero exit code
    // all end in the same exception. The channels are merged above so that its message carries
    // what gfix wrote to stderr.
    if (!gfix.waitForStarted(10000) || !gfix.waitForFinished(120000) ||
        gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0)
        Falha(QStringLiteral("gfix falhou: ") + QString::fromUtf8(gfix.readAll()));
}

// Empty for a file that is missing or cannot be opened. PastaModelo counts on this: an empty key
// never equals the 64 hex digits of a SHA-256, so a folder without a key file is rebuilt.
QByteArray LeArquivo(const QString& arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Escreve(const QString& arquivo, const QByteArray& conteudo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Falha(QStringLiteral("não foi possível escrever ") + arquivo);
    f.write(conteudo);
}

// The demo model's databases with the year of sales; the three files end in
// `destino`.
void ConstroiModelo(const QString& demo, const QString& destino) {
    // The time covers the whole build: copying the demo databases, the filling, the check and the
    // final copies.
    QElapsedTimer relogio;
    relogio.start();
    {
        BancoFirebirdTeste terminal(BancoFirebirdTeste::CopiaDe{demo + u'/' + Terminal, {}},
                                    Terminal);
        // The write mode is stored in the database file itself, so it has to be back to sync
        // before the file is copied to `destino`; every later copy inherits it.
        EscritaForcada(terminal.caminho(), false);
        RodaIsqlLongo(terminal.caminho(), ScriptPreenchimento(BaseVendasBench::Vendas));
        EscritaForcada(terminal.caminho(), true);
        {
            // RDB$DATABASE has a single row, so the query gives one line with both counts.
            const QStringList contagem = LinhasDaConsulta(
                terminal.conexao(QStringLiteral("base_vendas_bench")),
                QStringLiteral("SELECT (SELECT COUNT(*) FROM VENDAS), (SELECT COUNT(*) FROM "
                               "ITENS_VENDA) FROM RDB$DATABASE"));
            // "100000|1000000". The item count holds because the script gives each pair of sales
            // 10 + k and 10 - k items: 50,000 pairs of 20. Sales already present in the demo model
            // would make the comparison fail too.
            const QString esperado =
                QStringLiteral("%1|%2").arg(BaseVendasBench::Vendas).arg(BaseVendasBench::Itens);
            if (contagem != QStringList{esperado})
                Falha(QStringLiteral("base de vendas com %1 em vez de %2")
                          .arg(contagem.join(u','), esperado));
        }
        // The inner block has ended, so its temporary connection object is gone; Qt wants no live
        // user of a connection when it is removed. The `false` fetches the connection without
        // opening it again. Closing it here also means that this connection no longer holds the
        // file when it is copied below.
        QSqlDatabase::database(QStringLiteral("base_vendas_bench"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("base_vendas_bench"));
        QDir().mkpath(destino);
        // QFile::copy refuses to overwrite, so `destino` must not already hold these files;
        // PastaModelo clears it beforehand. The copy is taken inside this block, while `terminal`
        // still exists.
        if (!QFile::copy(terminal.caminho(), destino + u'/' + Terminal))
            Falha(QStringLiteral("cópia falhou: ") + terminal.caminho());
    }
    // The back office and auxiliary databases go along unchanged; the filling touches the
    // terminal's database alone.
    for (const QString& nome : {Retaguarda, Auxiliar})
        if (!QFile::copy(demo + u'/' + nome, destino + u'/' + nome))
            Falha(QStringLiteral("cópia falhou: ") + nome);
    Segundos = relogio.elapsed() / 1000.0;
}

} // namespace

// The answer is settled once per process: a run that crosses midnight keeps the folder it began
// with, and later calls neither lock nor hash again.
QString BaseVendasBench::PastaModelo() {
    static QString pronta;
    if (!pronta.isEmpty())
        return pronta;
    const QString demo = TerminalDemonstracao::PastaModelo();
    // The count in the folder name is fixed text. Changing Vendas still forces a rebuild, because
    // the count is part of the script and the script is part of the key.
    const QString pasta =
        qEnvironmentVariable("VELK_BUILD_DIR") + QStringLiteral("/bench-data/vendas-100000");
    // The lock file sits beside the folder, not in it, since the folder itself is deleted and
    // replaced; its parent has to exist before locking.
    QDir().mkpath(QFileInfo(pasta).absolutePath());
    QLockFile trava(pasta + QStringLiteral(".lock"));
    // With QLockFile's default of 30 seconds, a waiting process could take the lock for abandoned
    // while the filling, which can last minutes, is still running. Zero turns off that ageing.
    trava.setStaleLockTime(0);
    // Waits without a limit while another process builds; false means the lock file could not be
    // created, not that time ran out.
    if (!trava.lock())
        Falha(QStringLiteral("trava da base de vendas falhou: ") + pasta);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(LeArquivo(demo + QStringLiteral("/chave")));
    // Hashing the finished script makes any edit of the SQL above, or of the sales count,
    // invalidate the stored folder without a version number to maintain.
    h.addData(ScriptPreenchimento(BaseVendasBench::Vendas).toUtf8());
    // The sales end today: the reports of "today" find a day's sales.
    h.addData(QDate::currentDate().toString(Qt::ISODate).toUtf8());
    const QByteArray chave = h.result().toHex();
    // Checked after the lock is held, so a process that waited for another's build finds the new
    // key here and skips its own.
    if (LeArquivo(pasta + u'/' + ArquivoChave) != chave) {
        // The old folder must go before the rename below, which does not replace an existing
        // directory. A `.novo` left by an interrupted build is cleared as well, or the copies into
        // it would fail.
        QDir(pasta).removeRecursively();
        const QString novo = pasta + QStringLiteral(".novo");
        QDir(novo).removeRecursively();
        ConstroiModelo(demo, novo);
        Escreve(novo + u'/' + ArquivoTempo, QByteArray::number(Segundos, 'f', 1));
        // The key is written last and the rename follows, so `pasta` appears under its final name
        // with its databases and key already in place. An exception before that leaves no folder
        // there, and the next call builds again.
        Escreve(novo + u'/' + ArquivoChave, chave);
        if (!QDir().rename(novo, pasta))
            Falha(QStringLiteral("não foi possível mover ") + novo);
    }
    pronta = pasta;
    return pronta;
}

double BaseVendasBench::SegundosConstrucao() {
    return Segundos;
}

// PastaModelo runs before the base constructor, so the first instance in a process may wait for
// the whole filling.
BaseVendasBench::BaseVendasBench() : TerminalDemonstracao(PastaModelo()) {}

void PreencheVendas(const QString& caminhoTerminal, int vendas) {
    // Runs the script alone: forced writes stay as they are and the counts are not checked. An odd
    // count breaks the average of 10: three sales hold 10 + 10 + 11 = 31 items.
    RodaIsqlLongo(caminhoTerminal, ScriptPreenchimento(vendas));
}

} // namespace velk::teste
