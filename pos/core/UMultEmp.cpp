/*
 * Lets the operator pick a company from a SQLite table and points the Firebird connections of DM
 * and DMVELK at that company's two databases. The constructors only lay out and wire the window;
 * the first show opens the file in FormShow and selects the first row, and row changes copy the
 * record into the edit fields through MostraLinha. m_linhaEditada is the shared switch: -1 means
 * the fields follow the grid, a row number means they hold an unsaved edit that Button7Click or
 * Button8Click ends. When a ConectaRetaguarda callback was given, connecting goes through it and
 * leaves the data modules alone.
 */
#include "UMultEmp.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UConfInstalacao.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "ULog.h"
#include "UModal.h"
#include "UProcesso.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QUuid>

namespace {

// Companies that have a point-of-sale database; "Exibir todos" lists the others too.
const QString SoComFrente = QStringLiteral("frente_db IS NOT NULL AND frente_db <> ''");
// Compared literally in BTConectarClick, so a row whose host is written any other way, even as
// localhost, skips the check that the database file exists.
const QString Local = QStringLiteral("127.0.0.1");

// The system's own error box.
void CaixaErro(const QString& texto) {
    QMessageBox caixa(QMessageBox::Critical, QStringLiteral("Erro"), texto, QMessageBox::Ok);
    velk::ExecModal(caixa);
}

// The bytes of what() are read as UTF-8, so messages with accents must be thrown in that encoding.
QString Texto(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// An empty field is no value at all, so a required column refuses it.
QVariant ValorCampo(const QLineEdit* campo) {
    // Trimming comes first, so a field of blanks also becomes a null value and not an empty
    // string.
    const QString t = campo->text().trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

} // namespace

// These flags leave a title bar without a close button, so the window is left through its own
// buttons or Esc.
TFrMultEmp::TFrMultEmp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    ui.setupUi(this);
    ui.PageControl1->setCurrentWidget(ui.TSConexao);
    // The index is looked up from the page, so reordering the tabs in the layout does not hide the
    // wrong one. Button2Click shows this tab later.
    ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TSConfigurar), false);
    ui.Label1->setVisible(false);
    ui.Label2->setVisible(false);

    connect(ui.BTConectar, &QPushButton::clicked, this, &TFrMultEmp::BTConectarClick);
    // The lambda drops the model index the signal carries; connecting works on the current row,
    // which the double click has just made current.
    connect(ui.DBGrid1, &QTableView::doubleClicked, this, [this] { BTConectarClick(); });
    connect(ui.BTCancelarMEmp, &QPushButton::clicked, this, &TFrMultEmp::BTCancelarMEmpClick);
    connect(ui.CheckBox1, &QCheckBox::clicked, this, &TFrMultEmp::CheckBox1Click);
    connect(ui.Button2, &QPushButton::clicked, this, &TFrMultEmp::Button2Click);
    connect(ui.Edit3, &QLineEdit::returnPressed, this, &TFrMultEmp::Edit3Enter);
    connect(ui.Button3, &QPushButton::clicked, this, &TFrMultEmp::Button3Click);
    connect(ui.Button4, &QPushButton::clicked, this, &TFrMultEmp::Button4Click);
    connect(ui.Button5, &QPushButton::clicked, this, &TFrMultEmp::Button5Click);
    connect(ui.Button6, &QPushButton::clicked, this, &TFrMultEmp::Button6Click);
    connect(ui.Button7, &QPushButton::clicked, this, &TFrMultEmp::Button7Click);
    connect(ui.Button8, &QPushButton::clicked, this, &TFrMultEmp::Button8Click);
    connect(ui.SpeedButton1, &QToolButton::clicked, this, &TFrMultEmp::SpeedButton1Click);
    connect(ui.SpeedButton2, &QToolButton::clicked, this, &TFrMultEmp::SpeedButton2Click);
    // The company name is kept in upper case, as typed.
    connect(ui.DBEdit1, &QLineEdit::textEdited, this, [this](const QString& texto) {
        const QString maiusculo = texto.toUpper();
        if (maiusculo != texto) {
            // setText moves the cursor to the end, so the position is put back; otherwise typing
            // in the middle of the name would jump. setText does not emit textEdited, so this
            // handler does not call itself.
            const int cursor = ui.DBEdit1->cursorPosition();
            ui.DBEdit1->setText(maiusculo);
            ui.DBEdit1->setCursorPosition(cursor);
        }
    });
}

// The plain constructor wires the window first. The mode only has to be in place before the first
// show, when FormShow reads it for the caption and the filter.
TFrMultEmp::TFrMultEmp(TModoMultEmp modo, QWidget* parent) : TFrMultEmp(parent) {
    m_modo = std::move(modo);
    if (ModoRetaguarda())
        ui.CheckBox1->setVisible(false); // every company is listed
}

// The model goes first because it holds a handle and a query on the connection, and removeDatabase
// needs every user of the connection gone. The inner block ends the local handle for the same
// reason, and the false keeps the lookup from opening the file. A window that was never shown has
// an empty m_conexao and nothing to remove.
TFrMultEmp::~TFrMultEmp() {
    delete Tabela;
    Tabela = nullptr;
    if (!m_conexao.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_conexao, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_conexao);
    }
}

QString TFrMultEmp::ArquivoMultiEmp() {
    return velk::MapeiaCaminho(QStringLiteral("C:\\Program Files\\VELK\\multiemp.db"));
}

// Without the callback mode this does nothing, so Esc has no effect on the window.
void TFrMultEmp::reject() {
    // The other program has nothing to do without a company: Esc leaves it.
    if (ModoRetaguarda())
        BTCancelarMEmpClick();
}

// Spontaneous shows come from the window system, such as restoring the window. The Tabela test
// keeps a later show from opening the file a second time under another connection name.
void TFrMultEmp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !Tabela)
        FormShow();
}

// Enter connects from the connection tab and is swallowed on the configuration tab. It does not
// reach QDialog, which would click the default button.
void TFrMultEmp::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (ui.PageControl1->currentWidget() == ui.TSConexao)
            BTConectarClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrMultEmp::FormShow() {
    setWindowTitle(ModoRetaguarda() ? m_modo.Titulo
                                    : QStringLiteral("VELK NFC-e - v") +
                                          VersaoComPontos(VersaoArquivo(
                                              QCoreApplication::applicationFilePath())));
    // Qt keeps connections in one global list by name. A fresh UUID gives each window its own
    // entry, so the destructor cannot remove one that another chooser uses.
    m_conexao = QStringLiteral("multiemp_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString erro;
    {
        // The handle lives only in this block, while the model keeps its own. SQLite creates a
        // missing file on open, so an absent multiemp.db normally shows up as a failed select on
        // EMPRESAS and not as a failed open.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conexao);
        db.setDatabaseName(ArquivoMultiEmp());
        if (!db.open()) {
            erro = db.lastError().text();
        } else {
            Tabela = new QSqlTableModel(this, db);
            Tabela->setTable(QStringLiteral("EMPRESAS"));
            // Changes stay in the model's cache until submitAll, which is what lets Button8Click
            // drop them with revertAll.
            Tabela->setEditStrategy(QSqlTableModel::OnManualSubmit);
            Tabela->setFilter(ModoRetaguarda() ? QString() : SoComFrente);
            if (!Tabela->select())
                erro = Tabela->lastError().text();
        }
    }
    if (!erro.isEmpty()) {
        GravaLog(QStringLiteral("Erro ao abrir o arquivo Multiemp: ") + erro);
        CaixaErro(
            QStringLiteral(
                "Não foi possível carregar o arquivo de configurações Multiemp, VERIFIQUE!\r\r") +
            erro);
        // The lines below use Tabela without a test and rely on the process ending here, since a
        // failed open leaves it null.
        velk::FinalizaProcesso(0);
    }
    // The grid gets its selection model from setModel, so the connect must follow it. Selecting
    // row 0 after the connect then fills the edit fields through MostraLinha.
    ui.DBGrid1->setModel(Tabela);
    connect(ui.DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { MostraLinha(); });
    if (Tabela->rowCount() > 0)
        ui.DBGrid1->setCurrentIndex(Tabela->index(0, 0));
    // From here on the chosen company's paths count; IniciaBackupVELK, for one, then takes
    // CaminhoBancoMultiEmp instead of the path in the ini file.
    MultiEmpresa = true;
    ui.DBGrid1->setFocus();
}

// Gives -1 when there is no model, no current row or an index past the last row, so callers only
// test for a negative result.
int TFrMultEmp::LinhaAtual() const {
    if (!Tabela)
        return -1;
    const QModelIndex i = ui.DBGrid1->currentIndex();
    return i.isValid() && i.row() < Tabela->rowCount() ? i.row() : -1;
}

void TFrMultEmp::Filtra() {
    Tabela->setFilter(ui.CheckBox1->isChecked() ? QString() : SoComFrente);
    if (!Tabela->select())
        GravaLog(QStringLiteral("Erro ao listar as empresas do Multiemp: ") +
                 Tabela->lastError().text());
    if (Tabela->rowCount() > 0)
        ui.DBGrid1->setCurrentIndex(Tabela->index(0, 0));
    // An empty list may report no row change, and the fields would keep the previous company, so
    // they are refreshed explicitly.
    MostraLinha();
}

void TFrMultEmp::CheckBox1Click() {
    Filtra();
}

void TFrMultEmp::MostraLinha() {
    if (m_linhaEditada >= 0)
        return; // the fields hold what is being typed
    // With no current row the record is empty, its values turn into empty strings and the fields
    // are cleared.
    const int linha = LinhaAtual();
    const QSqlRecord r = linha >= 0 ? Tabela->record(linha) : QSqlRecord();
    const auto campo = [&](const char* nome) {
        return r.value(QString::fromLatin1(nome)).toString();
    };
    ui.DBEdit1->setText(campo("razao"));
    ui.DBEdit2->setText(campo("velk_db"));
    ui.DBEdit3->setText(campo("frente_db"));
    ui.DBEdit4->setText(campo("velk_ip"));
    ui.DBEdit5->setText(campo("frente_ip"));
}

// ---- Connect ----------------------------------------------------------------

void TFrMultEmp::BTConectarClick() {
    const int linha = LinhaAtual();
    // A null id converts to 0, so a row not stored yet is refused like an empty selection. Only
    // the callback mode tells the operator; the other mode just stays on the window.
    if (linha < 0 || Tabela->record(linha).value(QStringLiteral("id")).toInt() <= 0) {
        if (ModoRetaguarda()) {
            ui.Label1->setText(QStringLiteral("Caminho inválido"));
            ui.Label1->setVisible(true);
        }
        return;
    }
    const QSqlRecord r = Tabela->record(linha);
    const auto campo = [&](const char* nome) {
        return r.value(QString::fromLatin1(nome)).toString().trimmed();
    };
    const QString frenteDb = campo("frente_db");
    const QString frenteIp = campo("frente_ip");
    const QString velkDb = campo("velk_db");
    const QString velkIp = campo("velk_ip");

    // The other program names the point-of-sale database "NFC-e" only.
    const QString frente =
        ModoRetaguarda() ? QStringLiteral("NFC-e") : QStringLiteral("VELK NFC-e");
    // All checks come before any connection or global is touched, so a refused row leaves the
    // current state as it was.
    if (frenteDb.isEmpty()) {
        CaixaErro(QStringLiteral("Banco de dados do ") + frente +
                  QStringLiteral(" não informado! Verifique as configurações!"));
        return;
    }
    if (velkDb.isEmpty()) {
        CaixaErro(
            QStringLiteral("Banco de dados do VELK não informado! Verifique as configurações!"));
        return;
    }
    // Paths on another host cannot be checked from here.
    if (frenteIp == Local && !QFileInfo::exists(velk::MapeiaCaminho(frenteDb))) {
        CaixaErro(
            QStringLiteral("Banco de dados do ") + frente +
            QStringLiteral(" não encontrado! Verifique o caminho do arquivo e se ele existe!"));
        return;
    }
    if (velkIp == Local && !QFileInfo::exists(velk::MapeiaCaminho(velkDb))) {
        CaixaErro(QStringLiteral("Banco de dados do VELK não encontrado! Verifique o caminho do "
                                 "arquivo e se ele existe!"));
        return;
    }
    if (ModoRetaguarda()) {
        // The callback takes one string: host servidor and path /dados/A.FDB give
        // servidor:/dados/A.FDB. The point-of-sale path has passed the same checks by now,
        // although only the back office is connected.
        ConectaSoRetaguarda(velkIp + u':' + velkDb);
        return;
    }
    if (!DM || !DMVELK)
        return;

    Conectando();

    // Point-of-sale database: the two user connections now, the jobs' later.
    CaminhoBancoMultiEmp = frenteDb;
    FrenteIP = frenteIp;
    FrentePorta = QStringLiteral("3050");
    try {
        // Disconnecting first keeps any of the six from staying open on a company chosen earlier.
        // If the second connect fails, the first stays connected until the next attempt runs this
        // loop again.
        for (TConexaoFirebird* c : {&DM->IBDatabase, &DM->IBServer, &DM->IBDataVendaNFCe,
                                    &DM->IBDataEstoque, &DM->IBDataClientes, &DM->IBDataAuto}) {
            c->Disconnect();
            c->Database = frenteDb;
            c->Server = frenteIp;
            c->Port = 3050;
            if (c == &DM->IBDatabase || c == &DM->IBServer)
                c->Connect();
        }
    } catch (const std::exception& e) {
        // Returning without accept keeps the window open, so another company can be tried.
        ErroConexao(QStringLiteral("Erro na conexão com NFC-e: "), Texto(e));
        return;
    }

    // Back office: without it the start goes on unlinked.
    VelkBanco = velkDb;
    VelkIP = velkIp;
    VelkPorta = QStringLiteral("3050");
    try {
        TConexaoFirebird& velk = DMVELK->IBDataVELK;
        velk.Disconnect();
        velk.Database = velkDb;
        velk.Server = velkIp;
        velk.Port = 3050;
        velk.Connect();
        // Set only once Connect has returned. The main window's FormShow decides from it whether
        // Desco is visible.
        ConectadoVELK = true;
        for (TConexaoFirebird* c : {&DMVELK->IBDataVELKVenda, &DMVELK->IBDataVELKEstoque,
                                    &DMVELK->IBDataVELKClientes, &DMVELK->IBDataVELKXML}) {
            c->Disconnect();
            c->Database = velkDb;
            c->Server = velkIp;
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro na conexão com o VELK: ") + Texto(e));
        CaixaErro(QStringLiteral("Não foi possível conectar ao VELK, VERIFIQUE!\r\r") + Texto(e));
    }
    accept();
}

void TFrMultEmp::Conectando() {
    ui.Label1->setText(QStringLiteral("Conectando ao banco de dados"));
    ui.Label2->setText(QStringLiteral("Aguarde..."));
    ui.Label1->setVisible(true);
    ui.Label2->setVisible(true);
    // repaint draws at once. The connects that follow block the event loop, so an ordinary update
    // would show the labels only after they end.
    repaint();
}

void TFrMultEmp::ErroConexao(const QString& log, const QString& erro) {
    // The prefix in log goes to the log file only; the operator sees the labels, changed before
    // the box opens, and the error text in the box.
    GravaLog(log + erro);
    ui.Label2->setText(QStringLiteral("Erro"));
    ui.Label1->setText(QStringLiteral("Não foi possível conectar, VERIFIQUE!"));
    CaixaErro(QStringLiteral("Erro na conexão com NFC-e, VERIFIQUE!\r\r") + erro);
}

// An exception is the only sign of failure taken from the callback; without one the window is
// accepted.
void TFrMultEmp::ConectaSoRetaguarda(const QString& endereco) {
    Conectando();
    try {
        m_modo.ConectaRetaguarda(endereco);
    } catch (const std::exception& e) {
        ErroConexao(QStringLiteral("Erro na conexão com o VELK: "), Texto(e));
        return;
    }
    accept();
}

void TFrMultEmp::BTCancelarMEmpClick() {
    velk::FinalizaProcesso(0);
}

// ---- Configuration ----------------------------------------------------------

void TFrMultEmp::Button2Click() {
    // The new tab is shown and made current before the old one is hidden, so the tab widget keeps
    // a visible current page throughout. Button6Click goes back in the same order.
    ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TSConfigurar), true);
    ui.PageControl1->setCurrentWidget(ui.TSConfigurar);
    ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TSConexao), false);
    // Edit3Enter hides the password field for the rest of this window's life, so once unlocked the
    // tab opens again without asking.
    if (!ui.Edit3->isHidden()) {
        ui.Edit3->clear();
        ui.Edit3->setFocus();
    } else {
        ui.Button4->setFocus();
    }
}

void TFrMultEmp::Edit3Enter() {
    if (ui.PageControl1->currentWidget() != ui.TSConfigurar)
        return;
    // The master password written in lower case; the upper-case form does not open it.
    if (!ConfInstalacao::ConfereSenhaMestre(ui.Edit3->text().trimmed(), false))
        return;
    ui.Edit3->clear();
    ui.Label3->setVisible(false);
    ui.Edit3->setVisible(false);
    for (QPushButton* b : {ui.Button3, ui.Button4, ui.Button5, ui.Button6})
        b->setEnabled(true);
    if (ModoRetaguarda()) {
        ui.Panel1->setEnabled(true);
        ui.Button4->setFocus();
    }
}

// The panel, OK and cancel are enabled exactly when add, change, delete and back are not. So no
// second edit, deletion or change of tab can start while a row is open.
void TFrMultEmp::Editando(bool sim) {
    ui.Panel1->setEnabled(sim);
    ui.Button7->setEnabled(sim);
    ui.Button8->setEnabled(sim);
    for (QPushButton* b : {ui.Button3, ui.Button4, ui.Button5, ui.Button6})
        b->setEnabled(!sim);
    if (sim)
        ui.DBEdit1->setFocus();
}

void TFrMultEmp::Button3Click() {
    m_incluindo = true;
    // The new row goes to the end: with three companies, rows 0 to 2, it becomes row 3. The number
    // is stored before insertRow, so MostraLinha ignores any row change the insertion causes.
    m_linhaEditada = Tabela->rowCount();
    Tabela->insertRow(m_linhaEditada);
    for (QLineEdit* c : {ui.DBEdit1, ui.DBEdit2, ui.DBEdit3, ui.DBEdit4, ui.DBEdit5})
        c->clear();
    Editando(true);
}

void TFrMultEmp::Button4Click() {
    const int linha = LinhaAtual();
    if (linha < 0)
        return;
    // Must run while m_linhaEditada is still -1; once it holds a row number, MostraLinha returns
    // at once and the fields could keep old text.
    MostraLinha();
    m_incluindo = false;
    m_linhaEditada = linha;
    Editando(true);
}

void TFrMultEmp::Button7Click() {
    if (m_linhaEditada < 0)
        return;
    if (ui.DBEdit1->text().trimmed().isEmpty()) {
        CaixaErro(QStringLiteral("O campo Razão Social e obrigatório!"));
        ui.DBEdit1->setFocus();
        return;
    }
    const int linha = m_linhaEditada;
    // Columns are found by name, so their order in the table does not matter. setData only fills
    // the cache; the file changes in submitAll.
    const auto grava = [&](const char* coluna, const QVariant& valor) {
        Tabela->setData(Tabela->index(linha, Tabela->fieldIndex(QString::fromLatin1(coluna))),
                        valor);
    };
    grava("razao", ui.DBEdit1->text().trimmed().toUpper());
    grava("velk_db", ValorCampo(ui.DBEdit2));
    grava("frente_db", ValorCampo(ui.DBEdit3));
    grava("velk_ip", ValorCampo(ui.DBEdit4));
    grava("frente_ip", ValorCampo(ui.DBEdit5));
    // Read before submitAll, which selects the table again on success and may leave another
    // company at this row number.
    const QVariant id = Tabela->record(linha).value(QStringLiteral("id"));
    if (!Tabela->submitAll()) {
        // The row stays in the panel so that it can be corrected or cancelled.
        const QString erro = Tabela->lastError().text();
        GravaLog(QStringLiteral("Erro ao gravar empresa no Multiemp: ") + erro);
        CaixaErro(QStringLiteral("Não foi possível gravar a empresa!\r\r") + erro);
        return;
    }
    QVariant gravado = id;
    if (m_incluindo) {
        // SQLite assigns the id of a new row during the insert, so the value read above is not it.
        // last_insert_rowid counts per connection and must be asked on the model's own.
        QSqlQuery q(Tabela->database());
        if (q.exec(QStringLiteral("SELECT last_insert_rowid()")) && q.next())
            gravado = q.value(0);
    }
    // Reset before the selection moves, or MostraLinha would still treat the fields as being typed
    // in.
    m_linhaEditada = -1;
    m_incluindo = false;
    Editando(false);
    // Row numbers may have shifted, so the saved company is found by id. One saved without a
    // frente_db is not in the filtered list; no row matches and the selection is left alone.
    for (int i = 0; i < Tabela->rowCount(); ++i)
        if (Tabela->record(i).value(QStringLiteral("id")) == gravado) {
            ui.DBGrid1->setCurrentIndex(Tabela->index(i, 0));
            break;
        }
    MostraLinha();
}

void TFrMultEmp::Button8Click() {
    // Drops an added row as well as changes kept after a failed save. The fields are refilled only
    // at the end, once m_linhaEditada is -1 again.
    Tabela->revertAll();
    m_linhaEditada = -1;
    m_incluindo = false;
    Editando(false);
    MostraLinha();
}

void TFrMultEmp::Button5Click() {
    const int linha = LinhaAtual();
    if (linha < 0)
        return;
    QMessageBox pergunta(QMessageBox::Question, QStringLiteral("Confirmação"),
                         QStringLiteral("Confirma a exclusão?"),
                         QMessageBox::Yes | QMessageBox::No);
    if (velk::ExecModal(pergunta) != QMessageBox::Yes)
        return;
    // Under manual submit this only marks the row; the DELETE goes out with submitAll.
    Tabela->removeRow(linha);
    if (!Tabela->submitAll()) {
        const QString erro = Tabela->lastError().text();
        // Takes the mark off the row; otherwise the next submitAll, made for an unrelated edit,
        // would try the deletion again.
        Tabela->revertAll();
        GravaLog(QStringLiteral("Erro ao excluir empresa do Multiemp: ") + erro);
        CaixaErro(QStringLiteral("Não foi possível excluir a empresa!\r\r") + erro);
    }
    // The selection stays at the same position where it can. Deleting row 1 of 4 selects the
    // company that moved up to row 1; deleting row 3 leaves rows 0 to 2, and qMin(3, 2) selects
    // row 2.
    if (Tabela->rowCount() > 0)
        ui.DBGrid1->setCurrentIndex(Tabela->index(qMin(linha, Tabela->rowCount() - 1), 0));
    MostraLinha();
}

void TFrMultEmp::Button6Click() {
    ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TSConexao), true);
    ui.PageControl1->setCurrentWidget(ui.TSConexao);
    ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TSConfigurar), false);
}

void TFrMultEmp::Localiza(QLineEdit* caminho, QLineEdit* host, const QString& pasta,
                          const QString& titulo) {
    QFileDialog dialogo(this, titulo, pasta);
    dialogo.setOption(QFileDialog::DontUseNativeDialog);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setDefaultSuffix(QStringLiteral("FDB"));
    dialogo.setNameFilters({QStringLiteral("*.FDB *.fdb"), QStringLiteral("*")});
    if (velk::ExecModal(dialogo) != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return;
    // Only the fields change here; the path reaches the file when the edit is confirmed. A host
    // already typed is kept, and only a blank one becomes the local host.
    caminho->setText(dialogo.selectedFiles().constFirst());
    if (host->text().trimmed().isEmpty())
        host->setText(Local);
}

void TFrMultEmp::SpeedButton1Click() {
    Localiza(ui.DBEdit2, ui.DBEdit4,
             velk::MapeiaCaminho(QStringLiteral("C:\\Program Files\\VELK\\dados\\")),
             QStringLiteral("Localize o banco de dados do VELK"));
}

void TFrMultEmp::SpeedButton2Click() {
    Localiza(ui.DBEdit3, ui.DBEdit5,
             ModoRetaguarda() ? m_modo.PastaFrente
                              : velk::PastaPrograma() + QStringLiteral("Database/"),
             QStringLiteral("Localize o banco de dados do VELK NFC-e"));
}
