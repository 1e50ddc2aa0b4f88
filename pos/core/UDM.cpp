/*
 * Starts the point-of-sale program and answers its database lookups. DataModuleCreate works in a
 * fixed order: check CONF.INI, read skin and flags, connect, find the active terminal, log in,
 * verify the database build; several failures on the way end the process. A typical lookup takes
 * the connection from IBDatabase, opens a TTransacao, runs SQL with bound values, reads the row
 * and commits. Many depend on the globals CodEmpresa and CodCaixa, which AtivaTerminal fills.
 * Lookups wrapped in ConsultaOu show a message and return a fallback on failure. The last part
 * scales skin pictures and slides up a toast.
 */
#include "UDM.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfIni.h"
#include "UDMDANFce.h"
#include "UDialog.h"
#include "UFimVenda.h"
#include "UIniFile.h"
#include "ULog.h"
#include "UModal.h"
#include "UMultEmp.h"
#include "UPopUp.h"
#include "UProcesso.h"
#include "URelogio.h"
#include "USenha.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <stdexcept>

namespace {

// Section of CONF.INI that the settings read and written during the start belong to.
const QString Local = QString::fromLatin1(ConfIni::SecaoLocal);

QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The start cannot go on without its CONF.INI: the shop is told what is wrong
// with the file itself, not shown a connection error with an empty address.
[[noreturn]] void EncerraPorConfIni(const QString& problema, const QString& arquivo) {
    GravaLog(problema + QStringLiteral(": ") + arquivo);
    MostraMensagem(problema + QStringLiteral("\n\n") + arquivo +
                       QStringLiteral("\n\nO VELK NFC-e será finalizado!"),
                   TituloVELK(), QStringLiteral("ERRO"));
    // Lets pending window events, such as repainting after the message, run before the process
    // ends.
    QCoreApplication::processEvents();
    velk::FinalizaProcesso(0);
}

// A CONF.INI file that is not an INI text (binary bytes, or no section at
// all) or cannot be opened. Checked before the start writes anything into it;
// something else in its place fails at the first write, which names the file.
void VerificaConfIniLegivel(const QString& conf) {
    const QString arquivo = velk::MapeiaCaminho(conf);
    // A path with no regular file behind it is not judged here; the start goes on and LeIni then
    // yields empty values.
    if (!QFileInfo(arquivo).isFile())
        return;
    QFile f(arquivo);
    bool legivel = f.open(QIODevice::ReadOnly);
    if (legivel) {
        QByteArray conteudo = f.readAll();
        // The byte order mark of a UTF-8 file would stand in front of the first "[" and keep a
        // section header on the first line from matching.
        if (conteudo.startsWith("\xEF\xBB\xBF"))
            conteudo.remove(0, 3);
        // Latin-1 maps each byte to one character, so the search works whatever the encoding of
        // the values. The trailing \s* also takes the carriage return left over from Windows line
        // ends.
        const bool temSecao = QString::fromLatin1(conteudo).split(u'\n').indexOf(
                                  QRegularExpression(QStringLiteral("^\\s*\\[.*\\]\\s*$"))) >= 0;
        // An empty or blank file passes, because the start can fill it. Text without a section
        // header fails, and so does a file with a zero byte, which includes plain text saved as
        // UTF-16.
        legivel = !conteudo.contains('\0') && (conteudo.trimmed().isEmpty() || temSecao);
    }
    if (!legivel)
        EncerraPorConfIni(
            QStringLiteral(
                "O arquivo de configuração CONF.INI não pôde ser lido ou está danificado!"),
            arquivo);
}

} // namespace

// VersaoBanco is filled by VerificaVersaoBanco near the end of the start, so a title built before
// that shows whatever the variable held until then.
QString TituloVELK() {
    return QStringLiteral("VELK NFC-e ") + VersaoBanco;
}

void ShowMessage(const QString& texto) {
    QMessageBox caixa(QMessageBox::NoIcon, QStringLiteral("VELK NFCe"), texto, QMessageBox::Ok);
    velk::ExecModal(caixa);
}

QString VersaoComPontos(const QString& versao) {
    QString r;
    for (qsizetype i = 0; i < versao.size(); ++i) {
        r += versao[i];
        if (i < 3 && i + 1 < versao.size())
            r += u'.';
    }
    return r;
}

// Height factor in percent. On screens of 4:3 or taller it follows the width, with 10 points added
// below 90: 800 x 600 has PW 78.125 and gives 88.125. Wider screens use the mean of both factors:
// 1920 x 1080 has 187.5 and 140.625 and gives 164.0625.
double TFatoresEscala::Altura() const {
    if (Aspecto >= 0.75)
        return PW < 90 ? PW + 10 : PW;
    return (PW + PH) / 2;
}

TFatoresEscala FatoresEscala(int larguraTela, int alturaTela) {
    TFatoresEscala f;
    f.PW = larguraTela * 100.0 / 1024;
    f.PH = alturaTela * 100.0 / 768;
    f.Aspecto = larguraTela > 0 ? double(alturaTela) / larguraTela : 0.75;
    return f;
}

// fator is a percentage. Exact halves go to the even neighbour: 5 at 50 percent is 2.5 and becomes
// 2, while 7 at 50 percent is 3.5 and becomes 4.
int Escala(int valor, double fator) {
    return static_cast<int>(std::nearbyint(valor * fator / 100)); // default mode: halves to even
}

// ---- Creation and the start-up sequence ------------------------------------

TDM::TDM() {
    // Other code reaches this object through the global pointer and tests it for null, as the
    // client search does. The destructor resets it only while it still points here, so destroying
    // one module cannot unset another.
    DM = this;
    PadroesNFCe();
    ValoresFormularioDANFce(DANFce);
    // The receipt report prints the notes of the user-interface component.
    DANFce.SetFisNFe(&NFCe);
    // Both components mail through the data module's mail component.
    NFCe.SetMAIL(&Mail);
    NFCe_Auto.SetMAIL(&Mail);
}

TDM::~TDM() {
    // Each connection closes with its member, when this thread has it open.
    if (DM == this)
        DM = nullptr;
}

// Builds a printer component with the program's fixed barcode and QR code settings. Loaded() is
// called last, once the settings are in place, and the caller owns the result.
std::unique_ptr<TFisPosPrinter> TDM::NovaPosPrinter(const QString& nome) {
    auto pp = std::make_unique<TFisPosPrinter>();
    pp->setObjectName(nome);
    pp->ConfigBarras.MostrarCodigo = false;
    pp->ConfigBarras.LarguraLinha = 0;
    pp->ConfigBarras.Altura = 0;
    pp->ConfigBarras.Margem = 0;
    pp->ConfigQRCode.SetTipo(2);
    pp->ConfigQRCode.SetLarguraModulo(4);
    pp->ConfigQRCode.SetErrorLevel(0);
    pp->LinhasEntreCupons = 0;
    pp->Loaded();
    return pp;
}

// A missing key reads as an empty string, so callers treat it like a blank one. The text is
// returned untrimmed, which is why the calls below trim it themselves.
QString TDM::LeIni(const QString& sArqIni, const QString& sSecao, const QString& sVariavel) {
    return velk::TIniFile(velk::MapeiaCaminho(sArqIni)).ReadString(sSecao, sVariavel, QString());
}

// Despite their names, sValor is the key and sVariavel the text stored under it, as the calls in
// DataModuleCreate show. A failed write throws with the file name and the reason, so a caller that
// can do without the write must catch it.
void TDM::GravaIni(const QString& sArqIni, const QString& sSecao, const QString& sValor,
                   const QString& sVariavel) {
    velk::TIniFile ini(velk::MapeiaCaminho(sArqIni));
    QString erro;
    if (!ini.WriteString(sSecao, sValor, sVariavel, &erro))
        throw std::runtime_error(
            QStringLiteral("Erro ao gravar %1: %2").arg(ini.FileName(), erro).toStdString());
}

// The order of the steps matters. The file check comes before anything is written to CONF.INI, the
// connection needs the address from that file, AtivaTerminal needs the connection and the company
// code, and the build is verified only after the login, whose upgrade may still change the
// database.
void TDM::DataModuleCreate() {
    const QString conf = ConfIni::Caminho();
    // Every log line carries the program's version, those of the start-up
    // checks and the upgrade run by the login window included.
    VersaoPrograma = VersaoArquivo(QCoreApplication::applicationFilePath());
    velk::DefineVersaoLog(VersaoPrograma);

    VerificaConfIniLegivel(conf);

    // 1. Scale factors of the windows, designed for 1024 x 768.
    TecladoBloqueado = false;
    MedeTela();

    // 2. Skin.
    try {
        SkinAtual = LeIni(conf, Local, QStringLiteral("SKIN")).trimmed();
        // A blank entry becomes the standard skin and is written back. A failed write is only
        // logged, since the start can go on with the value in memory.
        if (SkinAtual.isEmpty()) {
            SkinAtual = QStringLiteral("padrao");
            try {
                GravaIni(conf, Local, QStringLiteral("SKIN"), SkinAtual);
            } catch (const std::exception& e) {
                GravaLog(QStringLiteral("Erro ao gravar SKIN no CONF.INI: ") + Texto(e));
            }
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler SKIN do CONF.INI: ") + Texto(e));
        SkinAtual = QStringLiteral("padrao");
    }

    // 3. Skin pictures: the skin's own file, else the standard skin's.
    const QString pasta = velk::PastaPrograma();
    // Only the skin's own file is tested. The standard path is returned without a test, so a
    // picture missing from both folders shows up later, when CarregaImagem2 fails to load it and
    // logs the name.
    const auto fundo = [&](const char* arquivo) {
        const QString proprio = velk::MapeiaCaminho(pasta + QStringLiteral("Skin/") + SkinAtual +
                                                    u'/' + QString::fromLatin1(arquivo));
        if (QFileInfo::exists(proprio))
            return proprio;
        return velk::MapeiaCaminho(pasta + QStringLiteral("Skin/padrao/") +
                                   QString::fromLatin1(arquivo));
    };
    // Each entry pairs a file name with a pointer to a member, so adding a background means adding
    // a table entry rather than code here.
    for (const TFundoSkin& f : FundosSkin)
        this->*f.Campo = fundo(f.Arquivo);

    // 4. Every number is shown and read with "." for thousands and "," for decimals.
    PastaArqVends.clear();
    Cortar = false;
    ErroArquivoAuxiliar = false;
    // Every QLocale() built without arguments now follows this setting, such as the one that
    // formats the date in Verifica_Certificado. QString::toInt and QString::number keep the C
    // locale, so the numbers read from CONF.INI are not affected.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    // 5. CONF.INI flags.
    const auto sn = [](bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); };
    // Only a capital S turns a flag on. A missing key, a blank or a small s all mean off.
    ColocaZeros = LeIni(conf, Local, QStringLiteral("COLOCAZEROS")).trimmed() == u"S";
    PQSempre = LeIni(conf, Local, QStringLiteral("PQSEMPRE")).trimmed() == u"S";
    TeclasSemQuantidade =
        LeIni(conf, Local, QStringLiteral("TECLAS_SEM_QUANTIDADE")).trimmed() == u"S";
    // Writing the flags back puts an explicit S or N in the file where the key was missing. Unlike
    // the skin write, an error here is not caught and leaves DataModuleCreate.
    GravaIni(conf, Local, QStringLiteral("TECLAS_SEM_QUANTIDADE"), sn(TeclasSemQuantidade));
    GravaIni(conf, Local, QStringLiteral("PQSEMPRE"), sn(PQSempre));
    NumZeros = 0;
    // NUMZEROS is read only while COLOCAZEROS is on; otherwise the count stays 0, whatever the
    // file says.
    if (ColocaZeros) {
        bool ok = false;
        NumZeros = LeIni(conf, Local, QStringLiteral("NUMZEROS")).trimmed().toInt(&ok);
        if (!ok) {
            NumZeros = 0;
            GravaLog(
                QStringLiteral("NUMZEROS do CONF.INI não é um número; nenhum zero à esquerda"));
        }
    }
    // OFFLINE is still read by older installations' tools; nothing here depends on it.

    // 6. With the multi-company file (and DESATIVAR_MULTEMP not "S") the
    //    chooser connects the databases itself.
    if (QFileInfo::exists(TFrMultEmp::ArquivoMultiEmp()) &&
        LeIni(conf, Local, QStringLiteral("DESATIVAR_MULTEMP")).trimmed() != u"S") {
        TFrMultEmp FrMultEmp;
        velk::ExecModal(FrMultEmp);
    } else {
        // 7. The terminal database from CONF.INI.
        const QString caminhoBanco = LeIni(conf, Local, QStringLiteral("CaminhoBancoServer"));
        // Without an address there is nothing to connect to, and this call does not return, so the
        // code below can rely on a path that is not blank.
        if (caminhoBanco.trimmed().isEmpty())
            EncerraPorConfIni(QStringLiteral("O arquivo de configuração CONF.INI não informa o "
                                             "Banco de Dados (CaminhoBancoServer)!"),
                              velk::MapeiaCaminho(conf));
        const TEnderecoBanco endereco = SeparaEnderecoBanco(caminhoBanco);
        // All six connections get the same server and path. Each is disconnected first so that the
        // new address does not change under an open connection, and only IBDatabase is connected
        // at this point.
        for (TConexaoFirebird* c : {&IBDatabase, &IBServer, &IBDataEstoque, &IBDataVendaNFCe,
                                    &IBDataAuto, &IBDataClientes}) {
            c->Disconnect();
            c->Server = endereco.Servidor;
            c->Database = endereco.Caminho;
        }
        try {
            IBDatabase.Connect();
        } catch (const std::exception& e) {
            MostraMensagem(TextoBancoInacessivel(endereco.Servidor, endereco.Caminho) +
                               QStringLiteral("\n\nO VELK NFC-e será finalizado!\n\n") + Texto(e),
                           TituloVELK(), QStringLiteral("ERRO"));
            QCoreApplication::processEvents();
            velk::FinalizaProcesso(0);
        }
    }

    // 8. Company of this terminal.
    {
        // Text that is not a number leaves CodEmpresa at 0 and is only logged; AtivaTerminal then
        // searches for an active terminal of company 0.
        bool ok = false;
        CodEmpresa = LeIni(conf, Local, QStringLiteral("Empresa")).trimmed().toInt(&ok);
        if (!ok)
            GravaLog(QStringLiteral("Empresa do CONF.INI não é um número"));
    }

    // 9. The active terminal.
    AtivaTerminal();

    // 10.
    PastaArqVends = LeIni(conf, Local, QStringLiteral("PastaArqVendas")).trimmed();

    // 11. Login; creating the window runs the start-up checks.
    {
        // Scoped so that the login window is destroyed before the database build is verified.
        TFrmSenha FrmSenha;
        velk::ExecModal(FrmSenha);
    }

    // 12. Schema build of the terminal database.
    VerificaVersaoBanco();

    // 13.
    VersaoPrograma = VersaoArquivo(QCoreApplication::applicationFilePath());
    velk::DefineVersaoLog(VersaoPrograma);
}

// Looks up the terminal marked active for CodEmpresa and fills CodCaixa, SerieNFCe and CodEmpresa
// from it. There are three outcomes: a row found sets the globals, a query that fails is logged
// and the start goes on, and a query without rows ends the program.
void TDM::AtivaTerminal() {
    try {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT COD_CAI, COD_EMP, NFCE_SERIE FROM CAIXA "
                                                "WHERE COD_EMP = :CODEMP AND ATIVO = 'S'"),
                                 {{"CODEMP", CodEmpresa}});
        bool achou = false;
        // The row is collected in locals and copied to the globals only after the commit, so a
        // failure on the way leaves the earlier values untouched.
        int caixa = 0, empresa = 0, serie = 0;
        while (q.next()) { // the last active row counts
            achou = true;
            caixa = q.value(0).toInt();
            empresa = q.value(1).toInt();
            serie = q.value(2).toInt();
        }
        t.Commit();
        if (achou) {
            CodCaixa = caixa;
            // Series below 1, which includes a null column read as 0, are taken as series 1.
            SerieNFCe = serie < 1 ? 1 : serie;
            CodEmpresa = empresa;
            return;
        }
    } catch (const std::exception& e) {
        // A database still at its delivered build has no ATIVO column yet: the
        // login's upgrade adds it and starts the program again.
        GravaLog(QStringLiteral("Erro ao buscar o caixa ativo: ") + Texto(e));
        return;
    }
    MostraMensagem(QStringLiteral("Caixa não encontrado!\n\nNenhum caixa ativo encontrado no banco "
                                  "de dados.\n\nO NFC-e não pode continuar e será finalizado!"),
                   TituloVELK(), QStringLiteral("ERRO"));
    velk::FinalizaProcesso(0);
}

// Ends the program unless SYSTEM holds a build above 1000, so 1001 passes and 1000 does not. atual
// and falhou keep three cases apart: current, readable but too old, and not readable. The messages
// are shown after the try block, when the transaction object is already gone.
void TDM::VerificaVersaoBanco() {
    bool atual = false;
    bool falhou = false;
    QString erro;
    try {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        // The catalogue is asked first because selecting from a table that does not exist would
        // raise an error, and an old database would then be reported as unreadable instead of
        // outdated.
        QSqlQuery q = ExecutaSql(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS "
                                                    "WHERE RDB$RELATION_NAME = 'SYSTEM'"));
        if (q.next() && q.value(0).toInt() > 0) {
            QSqlQuery s = ExecutaSql(db, QStringLiteral("SELECT FIRST 1 BUILD FROM SYSTEM"));
            if (s.next() && !s.value(0).isNull() && s.value(0).toInt() > 1000) {
                // Stored as plain digits; from here on TituloVELK shows this build in the window
                // titles.
                VersaoBanco = QString::number(s.value(0).toInt());
                atual = true;
            }
        }
        t.Commit();
    } catch (const std::exception& e) {
        // A database that cannot be read (a dropped connection) is not an old
        // one: the operator gets the driver's reason instead.
        falhou = true;
        erro = Texto(e);
        GravaLog(QStringLiteral("Erro ao ler a versão do banco de dados: ") + erro);
    }
    if (atual)
        return;
    if (falhou)
        MostraMensagem(QStringLiteral("Não foi possível ler a versão do Banco de Dados!\n\nO VELK "
                                      "NFC-e será finalizado!\n\n") +
                           erro,
                       TituloVELK(), QStringLiteral("ERRO"));
    else
        MostraMensagem(
            QStringLiteral(
                "Banco de Dados Desatualizado! Versão esperada 1001!\n\nContate o Suporte."),
            TituloVELK(), QStringLiteral("ERRO"));
    // Gives the window system a chance to handle what is pending before the process is ended.
    QCoreApplication::processEvents();
    velk::FinalizaProcesso(0);
}

// ---- NFC-e numbering and lookups --------------------------------------------

void TDM::NovoNumeroNFCe(int& NumeroNFCe, int& Serie, bool Gravar) {
    // Highest number of nine digits; after it the numbering goes on at 1 in the next series.
    constexpr int Maximo = 999999999;
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT NFCE_NUMERO, NFCE_SERIE FROM CAIXA "
                                            "WHERE COD_EMP = :CODEMP AND COD_CAI = :CODCAI"),
                             {{"CODEMP", CodEmpresa}, {"CODCAI", CodCaixa}});
    if (!q.next())
        throw EBancoErro(QStringLiteral("Caixa %1 da empresa %2 não encontrado")
                             .arg(CodCaixa)
                             .arg(CodEmpresa)
                             .toStdString());
    int numero = q.value(0).toInt();
    int serie = q.value(1).toInt();
    if (numero < 1)
        numero = 1; // receipts are numbered from 1

    // A number already used by a receipt of the company in this series is never
    // issued again: the counter continues after the highest one.
    QSqlQuery m = ExecutaSql(db,
                             QStringLiteral("SELECT MAX(NFCE_NUM) FROM VENDAS "
                                            "WHERE COD_EMP = :CODEMP AND NFCE_SERIE = :SERIE"),
                             {{"CODEMP", CodEmpresa}, {"SERIE", serie}});
    // MAX over no rows still returns one row, holding null, so the null test is what detects a
    // series without receipts. The counter is then used as it stands.
    if (m.next() && !m.value(0).isNull()) {
        // Held in 64 bits so that maior + 1 cannot overflow; the cast back to int comes after the
        // test against Maximo.
        const qint64 maior = m.value(0).toLongLong();
        if (numero <= maior) {
            GravaLog(QStringLiteral("Número da NFC-e %1 da série %2 já usado (maior número "
                                    "emitido: %3); usado %4")
                         .arg(numero)
                         .arg(serie)
                         .arg(maior)
                         .arg(maior >= Maximo ? QStringLiteral("1 da série seguinte")
                                              : QString::number(maior + 1)));
            // The highest number is at the limit, so the series moves on: 999999999 in series 1
            // leads to number 1 in series 2.
            if (maior >= Maximo) {
                numero = 1;
                ++serie;
            } else {
                numero = static_cast<int>(maior + 1);
            }
        }
    }
    // The caller gets the number being issued now, while the update below stores the one that
    // follows it.
    NumeroNFCe = numero;
    Serie = serie;
    if (Gravar) {
        // Issuing the last number stores 1 and the next series for the following call, but this
        // receipt still carries 999999999 and its own series.
        const bool fimDaSerie = numero >= Maximo;
        ExecutaSql(db,
                   QStringLiteral("UPDATE CAIXA SET NFCE_NUMERO = :NUMERO, NFCE_SERIE = :SERIE "
                                  "WHERE COD_EMP = :CODEMP AND COD_CAI = :CODCAI"),
                   {{"NUMERO", fimDaSerie ? 1 : numero + 1},
                    {"SERIE", fimDaSerie ? serie + 1 : serie},
                    {"CODEMP", CodEmpresa},
                    {"CODCAI", CodCaixa}});
    }
    t.Commit();
}

// Looks only at today's sale with the highest code. Returns 0 when there is no sale today, -1 when
// that sale is cancelled or has no coupon number, and otherwise its coupon number. An earlier
// valid sale is not searched for when the latest one is cancelled.
int TDM::UltimoCOOVendido() {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT FIRST 1 COD_VEN, CUPOM_FISCAL_VEN, CANCELADA_VEN "
                                  "FROM VENDAS WHERE DATA_VEN = :HOJE "
                                  "ORDER BY COD_VEN DESC"),
                   {{"HOJE", velk::Hoje()}});
    int r = 0;
    if (q.next()) {
        const int cupom = q.value(1).toInt();
        r = (q.value(2).toInt() != 1 && cupom > 0) ? cupom : -1;
    }
    t.Commit();
    return r;
}

// Cancels the sale of today that carries this coupon number. Coupons of other days are not
// touched, and when none matches the method returns without a message.
void TDM::CancelaVenda(int iCooVenda) {
    QSqlDatabase db = IBDatabase.Banco();
    int codVenda = 0;
    {
        // The inner block ends the reading transaction before the one that changes the sale is
        // opened on the same connection.
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT COD_VEN FROM VENDAS WHERE "
                                                "CUPOM_FISCAL_VEN = :CUPOM AND DATA_VEN = :HOJE"),
                                 {{"CUPOM", iCooVenda}, {"HOJE", velk::Hoje()}});
        if (q.next())
            codVenda = q.value(0).toInt();
        t.Commit();
    }
    // 0 doubles as "not found", since codVenda starts at that value.
    if (codVenda == 0)
        return;
    // The sale, its items and its cash movement together: a cancelled sale
    // whose money the cash still counted would leave the drawer short.
    TTransacao t(db);
    VendaNaoEmitida(db, codVenda);
    t.Commit();
}

// Reads one column of one row by its key. Names of tables and columns cannot be bound as
// parameters, so they come in as NomeSql and are placed in the text, while the key is bound. The
// key is converted to int, so text that is not a number searches for 0. A missing row and a null
// column both give an empty string.
QString TDM::RetornaStringTabela(NomeSql CampoRetorno, NomeSql tabela, bool /*Server*/,
                                 const QVariant& ValorChave, NomeSql Campochave) {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :CHAVE")
                                 .arg(CampoRetorno.Texto(), tabela.Texto(), Campochave.Texto()),
                             {{"CHAVE", ValorChave.toInt()}});
    const QString r = q.next() ? q.value(0).toString() : QString();
    t.Commit();
    return r;
}

// Same lookup as RetornaStringTabela, for whole numbers. A missing row gives 0, which the caller
// cannot tell from a stored 0.
int TDM::RetornaIntegerTabela(NomeSql CampoRetorno, NomeSql tabela, int ValorChave,
                              NomeSql Campochave) {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :CHAVE")
                                 .arg(CampoRetorno.Texto(), tabela.Texto(), Campochave.Texto()),
                             {{"CHAVE", ValorChave}});
    const int r = q.next() ? q.value(0).toInt() : 0;
    t.Commit();
    return r;
}

namespace {

// The lookups that show their own text on failure: log the driver's reason,
// show the fixed text and give the fallback value.
template <typename T, typename F> T ConsultaOu(const QString& mensagem, T padrao, F&& consulta) {
    try {
        // T is taken from padrao, and the result of consulta is converted to it. The exception
        // ends here, so callers see an ordinary value, and ShowMessage holds them until the
        // operator answers.
        return consulta();
    } catch (const std::exception& e) {
        GravaLog(mensagem + QStringLiteral(": ") + Texto(e));
        ShowMessage(mensagem);
        return padrao;
    }
}

} // namespace

// Returns 0 both when no product has the barcode and when the query fails; only the failure shows
// a message. The code is trimmed first because a blank read along with it would prevent a match.
int TDM::BuscaCodigoProduto(const QString& sCodBarra) {
    return ConsultaOu(QStringLiteral("Erro ao buscar o código do produto"), 0, [&] {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(
            db, QStringLiteral("SELECT COD_PRO FROM PRODUTO WHERE CODIGO_BARRA_PRO = :CODBARRA"),
            {{"CODBARRA", sCodBarra.trimmed()}});
        const int r = q.next() ? q.value(0).toInt() : 0;
        t.Commit();
        return r;
    });
}

// Adds quantity times price less discount for the items of the sale with the given promotion mark,
// leaving out cancelled ones. Two units at 10.00 with a discount of 1.50 add 18.50. Errors go to
// the caller, since no fallback total is given.
velk::Currency TDM::TotalizaProdutos(const QString& sTipo, int iCodVenda) {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT SUM((QUANT * VALOR) - DESCONTO) FROM ITENS_VENDA "
                                  "WHERE COD_VEN = :CODVEN AND PRODUTO_PROMOCAO = :TIPO "
                                  "AND CANCELADO <> 1"),
                   {{"CODVEN", iCodVenda}, {"TIPO", sTipo}});
    const velk::Currency r = q.next() ? ValorMonetario(q.value(0)) : velk::Currency();
    t.Commit();
    return r;
}

// Stores its answer in TabelaPrecoPrazo instead of returning it: 1 when the sale type is marked P,
// and 0 for another mark, a null or an unknown sale type.
void TDM::TabelaPreco(int codtpv) {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(
        db, QStringLiteral("SELECT TABELA_PRECO_TPV FROM TIPO_VENDA WHERE COD_TPV = :CODTPV"),
        {{"CODTPV", codtpv}});
    TabelaPrecoPrazo = (q.next() && q.value(0).toString().trimmed() == u"P") ? 1 : 0;
    t.Commit();
}

// Picks the terminal's index for one kind of report. An unknown kind gives 01, as does a failed
// query after its message, while a terminal without a row gives an empty string.
QString TDM::IndiceRelGerencial(const QString& sTipo) {
    return ConsultaOu(QStringLiteral("Erro ao buscar o índice"), QStringLiteral("01"), [&] {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT INDICE_GER_OS, INDICE_GER_ORCAMENTO, "
                                                "INDICE_GER_MESA FROM CAIXA "
                                                "WHERE COD_CAI = :CODCAI AND COD_EMP = :CODEMP"),
                                 {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}});
        const bool achou = q.next();
        t.Commit();
        const QString tipo = sTipo.trimmed();
        // The numbers are positions in the SELECT above, so its columns and these cases must be
        // changed together.
        int coluna = -1;
        if (tipo == u"OS")
            coluna = 0;
        else if (tipo == u"ORCAMENTO")
            coluna = 1;
        else if (tipo == u"MESA")
            coluna = 2;
        if (coluna < 0)
            return QStringLiteral("01");
        return achou ? q.value(coluna).toString() : QString();
    });
}

// Returns the INDICE_R03 column of the group, not INDICE_ECF, or an empty string when the group
// has no row for this terminal and company. BuscaIndiceRR runs the same query without a
// transaction of its own.
QString TDM::BuscaIndice(int cod_cai, int cod_emp, int cod_grp) {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT INDICE_R03 FROM INDICE_ECF WHERE COD_CAI = "
                                            ":CODCAI AND COD_EMP = :CODEMP AND COD_GRP = :CODGRP"),
                             {{"CODCAI", cod_cai}, {"CODEMP", cod_emp}, {"CODGRP", cod_grp}});
    const QString r = q.next() ? q.value(0).toString() : QString();
    t.Commit();
    return r;
}

QString TDM::BuscaIndiceRR(int cod_cai, int cod_emp, int cod_grp) {
    // Runs in whatever transaction the caller has open.
    QSqlQuery q = ExecutaSql(IBDatabase.Banco(),
                             QStringLiteral("SELECT INDICE_R03 FROM INDICE_ECF WHERE COD_CAI = "
                                            ":CODCAI AND COD_EMP = :CODEMP AND COD_GRP = :CODGRP"),
                             {{"CODCAI", cod_cai}, {"CODEMP", cod_emp}, {"CODGRP", cod_grp}});
    // Neither commits nor rolls back, so the caller's work stays open and under its control.
    return q.next() ? q.value(0).toString() : QString();
}

// Turns a payment type such as DN into the code of a payment form. 0 means that none was found or
// that the query failed, so callers must not take it for a real form.
int TDM::BuscaFormaPagamento(const QString& sTipo) {
    return ConsultaOu(QStringLiteral("Erro ao buscar o código da forma de pagamento"), 0, [&] {
        QSqlDatabase db = IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q =
            ExecutaSql(db, QStringLiteral("SELECT CODIGO FROM FORMAS_PAGAMENTO WHERE TIPO = :TIPO"),
                       {{"TIPO", sTipo.trimmed()}});
        const int r = q.next() ? q.value(0).toInt() : 0;
        t.Commit();
        return r;
    });
}

namespace {

// Shared by the two lookups below, which differ only in the column. campo is placed in the SQL as
// text, so it has to be a fixed column name from the code and never input. Terminal and company
// come from the globals.
QString CampoIndiceForma(TDM& dm, const char* campo, int iForma) {
    QSqlDatabase db = dm.IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT %1 FROM INDICE_FORMA_PAGAMENTO WHERE COD_CAIXA "
                                  "= :CODCAI AND COD_EMP = :CODEMP AND COD_FORMA = :FORMA")
                       .arg(QString::fromLatin1(campo)),
                   {{"CODCAI", CodCaixa}, {"CODEMP", CodEmpresa}, {"FORMA", iForma}});
    const QString r = q.next() ? q.value(0).toString() : QString();
    t.Commit();
    return r;
}

} // namespace

// An empty string stands for a form without an index on this terminal and, after a message, for a
// failed query.
QString TDM::BuscaIndiceForma(int iForma) {
    return ConsultaOu(QStringLiteral("Erro ao buscar o indice da forma de pagamento"), QString(),
                      [&] { return CampoIndiceForma(*this, "INDICE", iForma); });
}

QString TDM::BuscaDescricaoFormaNaECF(int iForma) {
    return ConsultaOu(QStringLiteral("Erro ao buscar a Descrição da forma de pagamento"), QString(),
                      [&] { return CampoIndiceForma(*this, "DESCRICAO_ECF", iForma); });
}

namespace {

// Runs a query whose first column is a sum and returns it as money. It does not catch anything:
// the stock lookups below wrap it in ConsultaOu, which supplies the message and the zero.
velk::Currency Soma(TDM& dm, const QString& sql, ParametrosSql parametros) {
    QSqlDatabase db = dm.IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db, sql, parametros);
    const velk::Currency r = q.next() ? ValorMonetario(q.value(0)) : velk::Currency();
    t.Commit();
    return r;
}

} // namespace

// Sums the rows because the query does not assume a single stock row per product and company. A
// result of zero can also mean a failed query, which the operator has then been told about.
velk::Currency TDM::BuscaEstoqueProduto(int iCodPro, int iCodEmp) {
    return ConsultaOu(
        QStringLiteral("Erro ao buscar o estoque do produto!"), velk::Currency(), [&] {
            return Soma(*this,
                        QStringLiteral("SELECT SUM(ESTOQUE) FROM ESTOQUE "
                                       "WHERE COD_PRO = :CODPRO AND COD_EMP = :CODEMP"),
                        {{"CODPRO", iCodPro}, {"CODEMP", iCodEmp}});
        });
}

// Same sum as BuscaEstoqueProduto, but over the reserved quantity; the two are not netted against
// each other here.
velk::Currency TDM::BuscaEstoqueReservaProduto(int iCodPro, int iCodEmp) {
    return ConsultaOu(
        QStringLiteral("Erro ao buscar o estoque reserva do produto!"), velk::Currency(), [&] {
            return Soma(*this,
                        QStringLiteral("SELECT SUM(EST_RESERVA) FROM ESTOQUE "
                                       "WHERE COD_PRO = :CODPRO AND COD_EMP = :CODEMP"),
                        {{"CODPRO", iCodPro}, {"CODEMP", iCodEmp}});
        });
}

// Quantity of one product in one sale, added over its lines, so a product entered as 2 and later
// as 3 gives 5. Lines with CANCELADO other than 0 are left out.
velk::Currency TDM::BuscaEstoqueVenda(int iCodVen, int iCodPro) {
    return ConsultaOu(QStringLiteral("Erro ao buscar o estoque vendido do produto!"),
                      velk::Currency(), [&] {
                          return Soma(*this,
                                      QStringLiteral("SELECT SUM(QUANT) FROM ITENS_VENDA WHERE "
                                                     "COD_VEN = :CODVEN AND COD_PRO = :CODPRO "
                                                     "AND CANCELADO = 0"),
                                      {{"CODVEN", iCodVen}, {"CODPRO", iCodPro}});
                      });
}

// Only the existence of a row counts. The character is compared as given, without changing its
// case.
bool TDM::VerificaTecla(QChar Tecla) {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db, QStringLiteral("SELECT TECLA FROM GRUPO_TECLAS WHERE TECLA = :TECLA"),
                   {{"TECLA", QString(Tecla)}});
    const bool r = q.next();
    t.Commit();
    return r;
}

// Asks the connection to check itself and reports the result as true or false, so callers need no
// exception handling. EBancoInacessivel already carries the text for the operator and is shown as
// it is; other errors are logged and shown with the address and the driver's reason.
bool TDM::ConfereConexao() {
    try {
        IBDatabase.BancoConferido();
        return true;
    } catch (const EBancoInacessivel& e) {
        MostraMensagem(QString::fromUtf8(e.what()), TituloVELK(), QStringLiteral("ERRO"));
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Conexão com o banco de dados: ") + Texto(e));
        MostraMensagem(TextoBancoInacessivel(IBDatabase.Server, IBDatabase.Database) +
                           QStringLiteral("\n\n") + Texto(e),
                       TituloVELK(), QStringLiteral("ERRO"));
    }
    return false;
}

// True when this terminal has an opening dated today. The closing date is not looked at, so an
// opening of today that is already closed still counts.
bool TDM::VerificaCaixaAberto() {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT FIRST 1 DATA_ABRE FROM ABRE_FECHA_CAIXA WHERE "
                                  "DATA_ABRE = :HOJE AND COD_EMP = :CODEMP AND "
                                  "COD_CAI = :CODCAI"),
                   {{"HOJE", velk::Hoje()}, {"CODEMP", CodEmpresa}, {"CODCAI", CodCaixa}});
    const bool r = q.next();
    t.Commit();
    return r;
}

// True when no opening from another day is left without a closing date. The query looks for such a
// leftover, hence the negation below; a terminal that was never opened also gives true.
bool TDM::VerificaCaixaFechado() {
    QSqlDatabase db = IBDatabase.Banco();
    TTransacao t(db);
    QSqlQuery q =
        ExecutaSql(db,
                   QStringLiteral("SELECT FIRST 1 DATA_ABRE FROM ABRE_FECHA_CAIXA WHERE "
                                  "DATA_ABRE <> :HOJE AND DATA_FECHA IS NULL AND "
                                  "COD_EMP = :CODEMP AND COD_CAI = :CODCAI"),
                   {{"HOJE", velk::Hoje()}, {"CODEMP", CodEmpresa}, {"CODCAI", CodCaixa}});
    const bool r = !q.next();
    t.Commit();
    return r;
}

// True when PARAMETROS holds both a certificate number and a token. Expiry does not change the
// result: it is reported apart in CertificadoVencido, so callers have to look at both. Without a
// row, or when the query itself fails, the three globals keep their earlier values.
bool TDM::Verifica_Certificado() {
    try {
        QSqlQuery q =
            ExecutaSql(IBDatabase.Banco(),
                       QStringLiteral("SELECT FIRST 1 NUMERO_SERIE_CERTIFICADO, NFCE_TOKEN, "
                                      "DATA_VENC_CERTIFICADO FROM PARAMETROS"));
        if (!q.next())
            return false;
        NumeroSerieCertificado = q.value(0).toString().trimmed();
        const QVariant vencimento = q.value(2);
        const QDate data = vencimento.toDate();
        // A value that is not a date is shown as it is stored, so the operator can see what was
        // entered.
        ValidadeCertificado =
            data.isValid() ? QLocale().toString(data, QLocale::ShortFormat) : vencimento.toString();
        // The certificate counts as expired from its end date on: with 10 May as the date, 9 May
        // gives false and 10 May gives true. A missing or unreadable date also counts as expired.
        CertificadoVencido = !data.isValid() || velk::Hoje() >= data;
        return !NumeroSerieCertificado.isEmpty() && !q.value(1).toString().trimmed().isEmpty();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao verificar o certificado: ") + Texto(e));
        return false;
    }
}

// Runs a statement for its effect alone. An error ends up in the log and not with the caller, so
// this does not suit work whose success must be known.
void TDM::ComandosSQL(const QString& SQLc) {
    try {
        ExecutaSql(IBDatabase.Banco(), SQLc);
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro em comando SQL: ") + Texto(e));
    }
}

void TDM::MensagemErroECF(const QString& sMensagem, bool bMostrar) {
    if (bMostrar)
        ShowMessage(sMensagem);
}

// Removes separators without rounding or scaling: "1.234,56" becomes "123456", which is the amount
// in cents when the text has two decimals.
QString TDM::RetiraPonto(const QString& Text) {
    QString r = Text;
    r.remove(u'.');
    r.remove(u',');
    return r;
}

// Letters other than C, D and A, an empty value included, give an empty string.
QString TDM::CalcTipoCartao(const QString& TIPO_CARTAO) {
    const QString t = TIPO_CARTAO.trimmed();
    if (t == u"C")
        return QStringLiteral("CRÉDITO");
    if (t == u"D")
        return QStringLiteral("DÉBITO");
    if (t == u"A")
        return QStringLiteral("CRÉDITO/DÉBITO");
    return QString();
}

// ---- Terminal registration --------------------------------------------------

void TDM::Cadastra_Caixa(int IDNovoCaixa, int nSerie) {
    // Runs one step and logs its error with the step's name, so a row that already exists or
    // cannot be written does not stop the steps after it.
    const auto passo = [](const char* oque, auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            GravaLog(
                QStringLiteral("Cadastro do caixa, %1: %2").arg(QString::fromUtf8(oque), Texto(e)));
        }
    };
    if (IDNovoCaixa > 1) { // terminal 1 comes with the delivered database
        QSqlDatabase db = IBDatabase.Banco();
        passo("inclusão em CAIXA", [&] {
            // The row is stored with ATIVO as S, the mark AtivaTerminal searches for, and
            // NFCE_NUMERO as 1. The name is padded to three digits: terminal 2 becomes CAIXA 002.
            ExecutaSql(
                db,
                QStringLiteral(
                    "INSERT INTO CAIXA (COD_CAI, COD_EMP, DESC_CAI, NFCE_SERIE, CAMINHO_BANCO, "
                    "ATIVO, TAMANHO_DESC_CUPOM, INDICE_GAVETA, INDICE_BALANCA, CASAS_DECIMAIS, "
                    "CASAS_DECIMAIS_UNITARIO, TRUNCAR_CAI, IMPRIMIR_COMPROVANTE_ECF, ECF_MFD, "
                    "TEF_CAI, EXPORTAR_DADOS, R01_TIPO_ECF, R01_MARCA_ECF, R01_MODELO_ECF, "
                    "R01_VERSAO_SB, R01_CNPJ_USUARIO, R01_IE_USUARIO, R01_NUMERO_SERIE, "
                    "INDICE_GER_OS, INDICE_GER_ORCAMENTO, INDICE_GER_MESA, R01_NUMERO_USUARIO, "
                    "R01_DATAHORA_SB, INTERVALO_RECEBE, INTERVALO_TRANSMITE, DIAS_ATUALIZACAO_PAF, "
                    "CORTA_PAPEL, NFCE_NUMERO, NFCE_AVISO_IMPRESSAO, FLUXO_TIPO, FLUXO_MOVCX_PAG, "
                    "FLUXO_RECEBIMENTO, FLUXO_SALTO_ANTERIOR, FLUXO_FATURAMENTO, "
                    "FLUXO_FATURAMENTO_NOTAS, FLUXO_FATURAMENTO_VENDAS, FLUXO_TRANS, "
                    "FLUXO_SANGRIA_SUPRIMETOS, FLUXO_SANGRIA, FLUXO_SUPRIMENTOS, "
                    "NFCE_TIPO_IMPRESSAO, NFCE_IMP_RESUMIDA, NFCE_IMP_MODELO, NFCE_PAPEL_TAMANHO) "
                    "VALUES (:COD_CAI, 1, :DESC_CAI, :NFCE_SERIE, :CAMINHO_BANCO, 'S', 29, 3, 0, "
                    "3, "
                    "2, 'S', 'S', 'S', 'N', 'N', 'ECF-IF', 'NAO FISCAL', 'NF', '0.9.0a', "
                    "'01234567000122', '01234567890', 'FISC01NF260614203953', '1', '1', '1', 501, "
                    "'2020-06-23 15:08:00', 5, 5, 5, 'N', 1, 'N', 0, 'N', 'N', 'S', 'S', "
                    "'1.1.4.2', '1.1.4.1', 'N', 'S', '2.2', '1.2', 'BOBINA', 'S', 1, '80mm')"),
                {{"COD_CAI", IDNovoCaixa},
                 {"DESC_CAI", QStringLiteral("CAIXA %1").arg(IDNovoCaixa, 3, 10, QChar(u'0'))},
                 {"NFCE_SERIE", nSerie},
                 {"CAMINHO_BANCO", QStringLiteral("127.0.0.1:") + velk::PastaPrograma() +
                                       QStringLiteral("Database/FRENTE.FDB")}});
        });
        // AtivaTerminal expects one active terminal, so the others are switched off once the new
        // row has been inserted as active.
        passo("desativação dos outros caixas", [&] {
            ExecutaSql(db, QStringLiteral("UPDATE CAIXA SET ATIVO = 'N' WHERE COD_CAI <> :COD_CAI"),
                       {{"COD_CAI", IDNovoCaixa}});
        });
        struct Indice {
            int grupo;
            const char* ecf;
            const char* r03;
        };
        // grupo goes to COD_GRP, the key BuscaIndice searches by, and r03 to INDICE_R03, the value
        // it returns. The order of the entries has no effect, but a group must not appear twice.
        static const Indice indices[] = {
            {1, "FF", "F1"},        {2, "II", "I1"},        {3, "NN", "N1"},
            {4, "DT", "DT"},        {5, "AT", "AT"},        {6, "Can-T", "Can-T"},
            {7, "OPNF", "OPNF"},    {8, "NN", "N1"},        {10, "FS", "FS1"},
            {11, "IS", "IS1"},      {17, "NS", "NS1"},      {13, "DS", "DS"},
            {14, "AS", "AS"},       {15, "Can-S", "Can-S"}, {18, "OPNF", "OPNF"},
            {12, "NS", "NS1"},      {19, "0T", "03T0000"},  {20, "3T", "04T0300"},
            {16, "17T", "05T1700"}, {21, "25T", "06T2500"}, {22, "18T", "07T1800"},
            {23, "7T", "08T0700"},  {24, "12T", "09T1200"},
        };
        // Each entry is a step of its own, so one failed insert costs only that entry.
        for (const Indice& i : indices)
            passo("índice ECF", [&] {
                ExecutaSql(db,
                           QStringLiteral("INSERT INTO INDICE_ECF (COD_CAI, COD_EMP, COD_GRP, "
                                          "INDICE_ECF, INDICE_R03) VALUES (:CAI, 1, :GRP, :ECF, "
                                          ":R03)"),
                           {{"CAI", IDNovoCaixa},
                            {"GRP", i.grupo},
                            {"ECF", QString::fromLatin1(i.ecf)},
                            {"R03", QString::fromLatin1(i.r03)}});
            });
        struct Forma {
            int forma;
            const char* indice;
            const char* descricao;
        };
        // These rows are what BuscaIndiceForma and BuscaDescricaoFormaNaECF read for the new
        // terminal. forma has to match the codes of FORMAS_PAGAMENTO, because BuscaFormaPagamento
        // returns those.
        static const Forma formas[] = {
            {1, "01", "DINHEIRO"},
            {3, "05", "CARTAO DEBITO"},
            {4, "03", "CARTAO CREDITO"},
            {5, "02", "PRAZO"},
            {6, "04", "CHEQUE"},
            {8, "18", "PICPAY"},
            {9, "17", "PIX"},
            {10, "10", "VALE ALIMENTACAO"},
        };
        for (const Forma& f : formas)
            passo("índice de forma de pagamento", [&] {
                ExecutaSql(db,
                           QStringLiteral("INSERT INTO INDICE_FORMA_PAGAMENTO (COD_CAIXA, COD_EMP, "
                                          "COD_FORMA, INDICE, DESCRICAO_ECF) VALUES (:CAI, 1, "
                                          ":FORMA, :INDICE, :DESCRICAO)"),
                           {{"CAI", IDNovoCaixa},
                            {"FORMA", f.forma},
                            {"INDICE", QString::fromLatin1(f.indice)},
                            {"DESCRICAO", QString::fromLatin1(f.descricao)}});
            });
    }
    // Outside the condition, so it runs for terminal 1 as well, and also after steps above have
    // failed.
    CadastraCaixaVELK(IDNovoCaixa, nSerie);
}

// ---- Form scaling, pictures and the toast -------------------------------------

void TDM::CriaImg() {
    // Starts with a null image; an image still held from an earlier call is freed by the
    // assignment.
    ImgTempCia = std::make_unique<QImage>();
}

void TDM::DestroyImg() {
    ImgTempCia.reset();
}

// Loads a picture and fits it to the screen, with width and height scaled apart by PW and PH, so
// its proportions can change. When the file cannot be loaded, Img becomes a null image and no
// longer holds its old content. An empty name gives the same result without a log line.
void TDM::CarregaImagem2(const QString& Arquivo, QImage& Img) const {
    QImage origem;
    if (!Arquivo.isEmpty())
        origem.load(velk::MapeiaCaminho(Arquivo));
    if (origem.isNull()) {
        // Once per picture: the windows that take colours from it load it often.
        static QSet<QString> relatadas;
        if (!Arquivo.isEmpty() && !relatadas.contains(Arquivo)) {
            relatadas.insert(Arquivo);
            GravaLog(QStringLiteral("Imagem do Tema/Skin não carregada: ") +
                     velk::MapeiaCaminho(Arquivo));
        }
        Img = QImage();
        return;
    }
    Img = origem.scaled(qMax(1, Escala(origem.width(), PW)), qMax(1, Escala(origem.height(), PH)),
                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage TDM::CarregaImagem(const QString& Arquivo) const {
    QImage img;
    CarregaImagem2(Arquivo, img);
    return img;
}

// X and Y count in the scaled picture, not in the file, so a point can hold another colour on
// another screen size. A point outside it, or a picture that did not load, gives an invalid
// QColor, which callers can test with isValid. The file is loaded anew on each call.
QColor TDM::BuscaCor(const QString& Arquivo, int X, int Y) const {
    const QImage img = CarregaImagem(Arquivo);
    return img.valid(X, Y) ? img.pixelColor(X, Y) : QColor();
}

// Places the toast at the right edge with its top on the upper edge of the taskbar, then starts
// the timer whose ticks let onTempo slide it up. The method returns at once; the movement needs a
// running event loop.
void TDM::MostraPopUp(const QString& Titulo, const QString& Mensagen, bool Financeiro) {
    FPopup = new TPopup;
    // Clears the pointer when the toast is destroyed, so onTempo finds null and not a dangling
    // address.
    connect(FPopup, &QObject::destroyed, this, [this] { FPopup = nullptr; });
    Tempo = new QTimer(this);
    Tempo->setInterval(20);
    connect(Tempo, &QTimer::timeout, this, &TDM::onTempo);
    tmAltura = AlturaBarraTarefas();
    const QSize tela = TamanhoTela();
    FPopup->move(tela.width() - FPopup->width(), tela.height() - tmAltura);
    // The texts are set before show, so they are already in place when the window appears.
    FPopup->Titulo = Titulo;
    FPopup->Mensagen = Mensagen;
    FPopup->Financeiro = Financeiro;
    FPopup->show();
    Tempo->start();
}

// Moves the toast up 4 pixels per tick of 20 ms until it stands fully above the taskbar. With a
// screen height of 1080, a taskbar of 40 and a toast of 120, it goes from 1040 to 920 in 30 ticks,
// about 0.6 seconds. Only the timer ends then; the toast stays open.
void TDM::onTempo() {
    if (!FPopup) {
        Tempo->stop();
        // deleteLater, because this code runs inside the timer's own signal and deleting the timer
        // directly would destroy the object that is still emitting.
        Tempo->deleteLater();
        Tempo = nullptr;
        return;
    }
    FPopup->move(FPopup->x(), FPopup->y() - 4);
    FPopup->raise();
    const int alvo = TamanhoTela().height() - FPopup->height() - tmAltura;
    // Tested with <= because steps of 4 can pass the target without meeting it exactly.
    if (FPopup->y() <= alvo) {
        Tempo->stop();
        Tempo->deleteLater();
        Tempo = nullptr;
    }
}
