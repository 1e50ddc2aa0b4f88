/*
 * Resolves two typed table numbers and rewrites the tab rows on the server. BtnOKClick turns the
 * texts into iedtOrigem and iedtDestino and loads the origin's items; both transfer buttons then
 * pass through PreparaTransferencia, which turns those table numbers into the tab codes the SQL
 * works on. A destination code of 0 means a free table: the whole transfer renumbers the tab,
 * while the item transfer first opens a new one. The database steps run in transactions of their
 * own and their exceptions are caught here.
 */
#include "UTransfMesa.h"

#include "UDM.h"
#include "UDialog.h"
#include "ULog.h"
#include "UMesasBanco.h"
#include "UModal.h"
#include "URelogio.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>

namespace {

QSqlDatabase Servidor() {
    return DM->IBServer.Banco();
}

bool Pergunta(const QString& texto, const QString& titulo) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No);
    return velk::ExecModal(caixa) == QMessageBox::Yes;
}

// The exception's text goes to the log together with the place it came from; the user sees the
// short text instead.
void Erro(const char* onde, const std::exception& e, const QString& texto) {
    GravaLog(QString::fromLatin1(onde) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    ShowMessage(texto);
}

// The same list is passed when the grid is set up empty and when it is filled, so both calls name
// the same columns in the same order.
const QList<mesas::CampoItem> ColunasTransf = {mesas::CampoItem::ITEM,     mesas::CampoItem::COD,
                                               mesas::CampoItem::PRODUTO,  mesas::CampoItem::QUANT,
                                               mesas::CampoItem::UNITARIO, mesas::CampoItem::TOTAL,
                                               mesas::CampoItem::GARCON};

} // namespace

TFrmTransfMesa::TFrmTransfMesa(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmTransfMesa"));
    setWindowTitle(QStringLiteral("Transferência de Mesa"));
    auto* g = new QGridLayout(this);
    const auto campo = [this](const char* nome) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(nome));
        // setText does not emit textEdited, so replacing the text here does not run the handler a
        // second time.
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            if (t != t.toUpper())
                e->setText(t.toUpper());
        });
        return e;
    };
    const auto botao = [this](const QString& texto, const char* nome) {
        auto* b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nome));
        // A button inside a QDialog is auto-default unless told otherwise and would be pressed by
        // Enter. Here Enter has to move the focus on, as keyPressEvent does.
        b->setAutoDefault(false);
        return b;
    };
    EdtOrigem = campo("EdtOrigem");
    EdtDestino = campo("EdtDestino");
    BtnOK = botao(QStringLiteral("&OK"), "BtnOK");
    BtnSair = botao(QStringLiteral("&Sair"), "BtnSair");
    BtnTransfTudo = botao(QStringLiteral("&Transferir Tudo"), "BtnTransfTudo");
    BtnTransfItem = botao(QStringLiteral("&Transferir Item"), "BtnTransfItem");
    DBGrid1 = new QTableWidget(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    mesas::PreencheGrade(DBGrid1, {}, ColunasTransf);
    g->addWidget(new QLabel(QStringLiteral("Mesa Origem"), this), 0, 0);
    g->addWidget(EdtOrigem, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Mesa Destino"), this), 0, 2);
    g->addWidget(EdtDestino, 0, 3);
    g->addWidget(BtnOK, 0, 4);
    g->addWidget(DBGrid1, 1, 0, 1, 5);
    g->addWidget(BtnTransfTudo, 2, 1);
    g->addWidget(BtnTransfItem, 2, 2);
    g->addWidget(BtnSair, 2, 4);
    auto* barra = new QStatusBar(this);
    barra->showMessage(QStringLiteral("ESC p/Sair"));
    barra->setSizeGripEnabled(false);
    g->addWidget(barra, 3, 0, 1, 5);
    resize(760, 460);
    EdtDestino->installEventFilter(this);
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnSair, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnTransfTudo, &QPushButton::clicked, this, [this] { BtnTransfTudoClick(); });
    connect(BtnTransfItem, &QPushButton::clicked, this, [this] { BtnTransfItemClick(); });
}

void TFrmTransfMesa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EdtOrigem->clear();
    EdtDestino->clear();
    EdtOrigem->setFocus();
}

void TFrmTransfMesa::keyPressEvent(QKeyEvent* event) {
    // Handled before QDialog sees the key, because the base class would use Enter to press a
    // default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}

bool TFrmTransfMesa::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == EdtDestino && evento->type() == QEvent::FocusOut) {
        const auto motivo = static_cast<QFocusEvent*>(evento)->reason();
        // Switching to another program or opening a popup such as the context menu also sends
        // FocusOut, though the cashier has not left the field. Sair is excepted so that the window
        // can be left without first correcting the destination.
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason &&
            QApplication::focusWidget() != BtnSair)
            EdtDestinoExit();
    }
    return QDialog::eventFilter(objeto, evento);
}

void TFrmTransfMesa::EdtDestinoExit() {
    // An empty destination passes here, since the transfer buttons and OK ask for it themselves.
    // The texts are compared without outer spaces, so "12" and "12 " count as the same table.
    if (!EdtDestino->text().trimmed().isEmpty() &&
        EdtOrigem->text().trimmed() == EdtDestino->text().trimmed()) {
        ShowMessage(QStringLiteral("A mesa destino não pode ser igual a mesa origem"));
        EdtDestino->setFocus();
    }
}

void TFrmTransfMesa::BtnOKClick() {
    if (EdtOrigem->text().trimmed().isEmpty() || EdtDestino->text().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Verifique os números das Mesas"));
        EdtOrigem->setFocus();
        return;
    }
    // Both numbers are stored before either is checked, and 0 stands for a table that was not
    // found. A 0 left behind makes BtnTransfTudoClick look both tables up again.
    iedtOrigem = FrmMesas->LocalizaContaCliente(EdtOrigem->text());
    iedtDestino = FrmMesas->LocalizaContaCliente(EdtDestino->text());
    if (iedtOrigem == 0) {
        MostraMensagem(QStringLiteral("Mesa de Origem inexistente!"),
                       QStringLiteral("Transferência de Mesas"), QStringLiteral("INFO"));
        return;
    }
    if (iedtDestino == 0) {
        MostraMensagem(QStringLiteral("Mesa de Destino inexistente!"),
                       QStringLiteral("Transferência de Mesas"), QStringLiteral("INFO"));
        return;
    }
    try {
        TTransacao t(Servidor());
        const int conta = mesas::ContaAberta(Servidor(), iedtOrigem);
        QBuscaItensOrigem = mesas::ItensConta(Servidor(), conta);
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao ler os itens da mesa origem: ") +
                 QString::fromUtf8(e.what()));
        // After a failed read the list is emptied, so the grid does not go on showing the items of
        // the table loaded before.
        QBuscaItensOrigem.clear();
    }
    mesas::PreencheGrade(DBGrid1, QBuscaItensOrigem, ColunasTransf);
    // Set even when the list came out empty; BtnTransfItemClick then stops at its own check of the
    // row against the list size.
    m_carregado = true;
}

int TFrmTransfMesa::MesaAberta(int mesa) {
    try {
        TTransacao t(Servidor());
        const int c = mesas::ContaAberta(Servidor(), mesa);
        t.Commit();
        return c;
    } catch (const std::exception& e) {
        Erro("MesaAberta", e, QStringLiteral("Erro ao buscar o código da Conta"));
        // An error answers the same 0 as a table without an open tab, so for the origin it also
        // stops the transfer in PreparaTransferencia.
        return 0;
    }
}

bool TFrmTransfMesa::PreparaTransferencia(int& contaOrigem, int& contaDestino) {
    if (EdtOrigem->text().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Digite a Mesa Origem"));
        EdtOrigem->setFocus();
        return false;
    }
    if (EdtDestino->text().trimmed().isEmpty()) {
        ShowMessage(QStringLiteral("Digite a Mesa Destino"));
        EdtDestino->setFocus();
        return false;
    }
    // The codes come from the numbers resolved earlier, not from the texts checked above. A
    // missing origin tab ends the transfer, while a destination of 0 is handed back as it is,
    // because the callers treat a free table in their own ways.
    contaOrigem = MesaAberta(iedtOrigem);
    contaDestino = MesaAberta(iedtDestino);
    if (contaOrigem == 0) {
        ShowMessage(QStringLiteral("Mesa de Origem não Aberta"));
        EdtOrigem->setFocus();
        return false;
    }
    return true;
}

void TFrmTransfMesa::AjustaDataAbertura(int contaOrigem, int contaDestino) {
    QDate origem, destino;
    try {
        TTransacao t(Servidor());
        QSqlQuery q = ExecutaSql(
            Servidor(),
            QStringLiteral("SELECT (SELECT DATA_ABERTURA FROM CONTA_CLIENTE WHERE CODIGO = :O), "
                           "(SELECT DATA_ABERTURA FROM CONTA_CLIENTE WHERE CODIGO = :D) "
                           "FROM RDB$CONNECTION"),
            {{"O", contaOrigem}, {"D", contaDestino}});
        if (q.next()) {
            origem = q.value(0).toDate();
            destino = q.value(1).toDate();
        }
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        Erro("AjustaDataAbertura", e, QStringLiteral("Erro ao buscar Data da Mesa"));
        return;
    }
    // A missing row or a null date gives an invalid QDate and nothing is written. Otherwise the
    // earlier date wins: an origin opened on the 3rd changes a destination opened on the 5th, but
    // not the other way round, and equal dates need no update.
    if (!origem.isValid() || !destino.isValid() || origem >= destino)
        return;
    try {
        TTransacao t(Servidor());
        ExecutaSql(Servidor(),
                   QStringLiteral("UPDATE CONTA_CLIENTE SET DATA_ABERTURA = :DATA "
                                  "WHERE CODIGO = :D"),
                   {{"DATA", origem}, {"D", contaDestino}});
        t.Commit();
    } catch (const std::exception& e) {
        Erro("AjustaDataAbertura", e, QStringLiteral("Erro ao buscar ao Cadastrar data Nova"));
    }
}

void TFrmTransfMesa::BtnTransfTudoClick() {
    if (iedtOrigem == 0 || iedtDestino == 0) // OK not pressed yet: resolve now
        if (!EdtOrigem->text().trimmed().isEmpty() && !EdtDestino->text().trimmed().isEmpty()) {
            iedtOrigem = FrmMesas->LocalizaContaCliente(EdtOrigem->text());
            iedtDestino = FrmMesas->LocalizaContaCliente(EdtDestino->text());
        }
    int contaOrigem = 0, contaDestino = 0;
    if (!PreparaTransferencia(contaOrigem, contaDestino))
        return;
    const QString destino = EdtDestino->text().trimmed();
    // An occupied destination keeps its own tab and the stored procedure receives it as NEW, with
    // the origin as OLD. Swapping the two arguments would swap the tab that is merged into the
    // other.
    if (contaDestino > 0) {
        if (Pergunta(QStringLiteral("Mesa ") + destino +
                         QStringLiteral(" Ocupada, Deseja juntar as Mesas?"),
                     QStringLiteral("Mesa Ocupada"))) {
            bool juntou = false;
            try {
                TTransacao t(Servidor());
                ExecutaSql(Servidor(),
                           QStringLiteral("EXECUTE PROCEDURE SP_JUNTA_CONTAS_CLIENTES(:NEW, :OLD)"),
                           {{"NEW", contaDestino}, {"OLD", contaOrigem}});
                t.Commit();
                juntou = true;
            } catch (const std::exception& e) {
                Erro("SP_JUNTA_CONTAS_CLIENTES", e, QStringLiteral("Erro ao Juntar as Mesas"));
            }
            // The dates are compared only after the merge has been committed. Moving to a free
            // table needs no such step, since the tab keeps its row and with it its opening date.
            if (juntou)
                AjustaDataAbertura(contaOrigem, contaDestino);
        }
    } else if (Pergunta(QStringLiteral("Confirma a transferência da mesa?"),
                        QStringLiteral("Atenção"))) {
        // The tab keeps its CODIGO and gets a new table number, so its items stay attached without
        // being copied. Both updates share one commit, so the tab and its items record the same
        // origin table.
        try {
            TTransacao t(Servidor());
            ExecutaSql(
                Servidor(),
                QStringLiteral("UPDATE CONTA_CLIENTE SET CONTA = :DEST, CONTA_ORIGEM = :ORIG "
                               "WHERE CODIGO = :COD"),
                {{"DEST", iedtDestino}, {"ORIG", iedtOrigem}, {"COD", contaOrigem}});
            ExecutaSql(Servidor(),
                       QStringLiteral("UPDATE ITENS_CONTA_CLIENTE SET CONTA_ORIGEM = :ORIG "
                                      "WHERE CODIGO = :COD"),
                       {{"ORIG", iedtOrigem}, {"COD", contaOrigem}});
            t.Commit();
            ShowMessage(QStringLiteral("Troca efetuada com sucesso"));
        } catch (const std::exception& e) {
            Erro("Transferir a Mesa", e, QStringLiteral("Erro ao Transferir a Mesa"));
        }
    }
    // Reached after a "No" or a reported error as well as after a success: the table window is
    // switched to the destination and this window closes.
    FrmMesas->EdtMesa->setText(destino);
    FrmMesas->EdtMesaExit();
    accept();
}

void TFrmTransfMesa::BtnTransfItemClick() {
    int contaOrigem = 0, contaDestino = 0;
    if (!PreparaTransferencia(contaOrigem, contaDestino))
        return;
    // The grid row is used directly as the index into QBuscaItensOrigem, so the grid must keep the
    // order of that list. With no row selected currentRow is -1 and the click does nothing.
    const int linha = DBGrid1->currentRow();
    if (!m_carregado || linha < 0 || linha >= QBuscaItensOrigem.size())
        return;
    const TLinhaItemMesa item = QBuscaItensOrigem[linha];
    if (item.CANCELADO == 1) {
        ShowMessage(QStringLiteral("Item Cancelado não pode ser transferido"));
        return;
    }
    if (contaDestino == 0) {
        if (!Pergunta(QStringLiteral("Deseja Abrir a Mesa Destino?"), QStringLiteral("Atenção")))
            return;
        try {
            // Date and time are taken from one reading of the clock, so they cannot fall on
            // different sides of midnight.
            const QDateTime agora = velk::Agora();
            contaDestino = mesas::AbreConta(Servidor(), iedtDestino, agora.date(), agora.time(),
                                            CodCaixa, CodEmpresa);
        } catch (const std::exception& e) {
            Erro("Abrir a Mesa", e, QStringLiteral("Erro ao Abrir a Mesa"));
            return;
        }
    }
    if (!Pergunta(QStringLiteral("Confirma a Transferência do Item"),
                  QStringLiteral("Mesa Ocupada")))
        return;
    // Copy and removal commit together: a failure leaves the item on the
    // origin only, never on both tabs.
    bool copiado = false;
    try {
        TTransacao t(Servidor());
        // The row is copied inside the database, so its price, seller and company go along
        // unchanged. The new ORDEM follows the destination's highest: after items 1 to 4 it is 5,
        // and on an empty tab COALESCE makes it 1.
        ExecutaSql(
            Servidor(),
            QStringLiteral("INSERT INTO ITENS_CONTA_CLIENTE (CODIGO, ORDEM, COD_PRO, "
                           "COD_VEND, QUANT, VALOR, COD_EMP, CANCELADO, CONTA_ORIGEM) "
                           "SELECT :DEST, (SELECT COALESCE(MAX(ORDEM), 0) + 1 FROM "
                           "ITENS_CONTA_CLIENTE WHERE CODIGO = :DEST2), COD_PRO, COD_VEND, "
                           "QUANT, VALOR, COD_EMP, CANCELADO, :ORIG FROM ITENS_CONTA_CLIENTE "
                           "WHERE CODIGO = :COD AND ORDEM = :ORDEM"),
            {{"DEST", contaDestino},
             {"DEST2", contaDestino},
             {"ORIG", iedtOrigem},
             {"COD", contaOrigem},
             {"ORDEM", item.ORDEM}});
        // Tells the handler below which message fits: before this point the copy failed, after it
        // the removal or the commit.
        copiado = true;
        ExecutaSql(Servidor(),
                   QStringLiteral("DELETE FROM ITENS_CONTA_CLIENTE WHERE CODIGO = :COD AND "
                                  "ORDEM = :ORDEM"),
                   {{"COD", contaOrigem}, {"ORDEM", item.ORDEM}});
        t.Commit();
    } catch (const std::exception& e) {
        Erro("Transferir o Item", e,
             copiado ? QStringLiteral("Erro ao Excluir o Item da Mesa Origem")
                     : QStringLiteral("Erro ao Gravar o Item"));
    }
    // Runs after a failure too, so the grid is read again from the database and shows where the
    // item really is.
    BtnOKClick();
    AjustaDataAbertura(contaOrigem, contaDestino);
}
