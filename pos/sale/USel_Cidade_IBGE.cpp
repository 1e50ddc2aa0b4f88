/*
 * Searches the local CIDADES table and copies the chosen city into up to three fields of another
 * window. Showing the window lists all cities; the search field then narrows the list through
 * Lista, which rebuilds the model each time. BTSelecionarClick takes the texts from the current
 * row, fills the fields that are set and closes the window. The Enter key is routed by the event
 * filter according to the widget that has the focus, and keyPressEvent stops it from going any
 * further.
 */
#include "USel_Cidade_IBGE.h"

#include "UBanco.h"
#include "UDM.h"
#include "UDialog.h"
#include "ULog.h"
#include "UTeclasConsulta.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

TFrmSel_Cidade_IBGE::TFrmSel_Cidade_IBGE(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    // No close box: the window is left with "Sair" or a choice.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_modelo.setHorizontalHeaderLabels({QStringLiteral("CÓDIGO IBGE"), QStringLiteral("CIDADE"),
                                        QStringLiteral("UF"), QStringLiteral("ESTADO")});
    ui.DBG_IBGE->setModel(&m_modelo);
    ui.DBG_IBGE->horizontalHeader()->setSectionResizeMode(CIDADE, QHeaderView::Stretch);
    consulta::Maiusculas(ui.Edit1);
    ui.Edit1->installEventFilter(this);
    ui.DBG_IBGE->installEventFilter(this);
    connect(ui.BTBuscar, &QPushButton::clicked, this, [this] { BTBuscarClick(); });
    connect(ui.BTSelecionar, &QPushButton::clicked, this, [this] { BTSelecionarClick(); });
    connect(ui.BTSairPesq, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui.DBG_IBGE, &QTableView::doubleClicked, this, [this] { reject(); });
}

void TFrmSel_Cidade_IBGE::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmSel_Cidade_IBGE::FormShow() {
    // Lista also returns 0 when the read fails before its first row, so this message appears for a
    // database error as well as for an empty table; the log tells the two apart.
    if (Lista(QString()) == 0) {
        MostraMensagem(QStringLiteral("Atenção: Nenhum registro encontrado!\r\rExecute a "
                                      "Reestrutura da NFC-e na versão 1106 com servidor VELK "
                                      "ligado para sincronismo dos registros!"),
                       QStringLiteral("Erro ao buscar códigos IBGE! ") + VersaoBanco,
                       QStringLiteral("ERRO"));
    }
    ui.Edit1->setFocus();
}

// Clears the grid before reading, so a failed search does not leave the previous result on
// display. An exception is logged and not passed on; the count returned is then that of the rows
// added before it.
int TFrmSel_Cidade_IBGE::Lista(const QString& texto) {
    m_modelo.removeRows(0, m_modelo.rowCount());
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // The text is matched anywhere in the name: "PAULO" becomes "%PAULO%" and finds "SAO
        // PAULO". It goes in as a parameter, but a % or _ typed by the user still works as a
        // wildcard.
        QSqlQuery q =
            texto.isEmpty()
                ? ExecutaSql(db, QStringLiteral("SELECT * FROM CIDADES ORDER BY NOMECIDADE"))
                : ExecutaSql(db,
                             QStringLiteral("SELECT * FROM CIDADES WHERE NOMECIDADE LIKE :TEXTO "
                                            "ORDER BY NOMECIDADE"),
                             {{"TEXTO", u'%' + texto + u'%'}});
        while (q.next()) {
            QList<QStandardItem*> linha;
            // The order of these columns must follow the Coluna enum and the header labels, since
            // BTSelecionarClick reads the cells by those positions.
            for (const char* c : {"IBGE_CODIGO_CIDADE", "NOMECIDADE", "SIGLA", "NOME_UF"})
                linha << new QStandardItem(q.value(QString::fromLatin1(c)).toString().trimmed());
            // Every second row light green, as the grid has always shown it.
            if (m_modelo.rowCount() % 2 == 1)
                for (QStandardItem* i : linha)
                    i->setBackground(QColor(0xD8, 0xED, 0xE2));
            m_modelo.appendRow(linha);
        }
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Cidades IBGE: ") + QString::fromUtf8(e.what()));
    }
    if (m_modelo.rowCount() > 0)
        ui.DBG_IBGE->selectRow(0);
    return m_modelo.rowCount();
}

void TFrmSel_Cidade_IBGE::BTBuscarClick() {
    Lista(ui.Edit1->text().trimmed());
}

void TFrmSel_Cidade_IBGE::BTSelecionarClick() {
    const QModelIndex i = ui.DBG_IBGE->currentIndex();
    if (i.isValid()) {
        auto texto = [&](int coluna) { return m_modelo.index(i.row(), coluna).data().toString(); };
        // The fields are guarded pointers that become null when their widget is destroyed, and a
        // caller may leave some unset; each is therefore tested by itself.
        if (EdtIBGE)
            EdtIBGE->setText(texto(CODIGO));
        if (EdtCidRes)
            EdtCidRes->setText(texto(CIDADE));
        if (EdtUF)
            EdtUF->setText(texto(UF));
    }
    // Cleared only after the texts are copied, because the index and its data belong to this
    // model. Without a current row the window still accepts, with the fields untouched.
    m_modelo.removeRows(0, m_modelo.rowCount());
    accept();
}

void TFrmSel_Cidade_IBGE::keyPressEvent(QKeyEvent* event) {
    // QDialog would answer Enter by pressing a default button.
    if (consulta::EhEnter(event))
        return; // Enter belongs to the search field and the grid
    QDialog::keyPressEvent(event);
}

bool TFrmSel_Cidade_IBGE::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    if (o == ui.Edit1 && consulta::EhEnter(k)) {
        BTBuscarClick();
        return true;
    }
    // Down leads from the search field into the list, where Enter selects instead of searching.
    if (o == ui.Edit1 && k->key() == Qt::Key_Down) {
        ui.DBG_IBGE->setFocus();
        return true;
    }
    if (o == ui.DBG_IBGE && consulta::EhEnter(k)) {
        BTSelecionarClick();
        return true;
    }
    return QDialog::eventFilter(o, e);
}
