/*
 * Edits the customer data of the sale in CodVendaAtual. FormShow loads what the sale already has;
 * BtnOkClick checks the fields, copies them to the sale's shared variables and has GravaVenda
 * store them; BitBtn1Click takes both back to the default client. The address counts only while
 * chk_end is ticked, and can be filled by the CEP search, which answers through a callback, or
 * with the help of the city window. The tables are VENDAS for document and name and
 * VENDAS_CLIENTES_AVULSO for the address.
 */
#include "UDadosClienteAvulso.h"

#include "Func.h"
#include "UBanco.h"
#include "UDM.h"
#include "ULog.h"
#include "UModal.h"
#include "URelogio.h"
#include "USel_Cidade_IBGE.h"
#include "UTeclasConsulta.h"
#include "UVendaAtual.h"

#include <QKeyEvent>

TFrmDadosClienteAvulso::TFrmDadosClienteAvulso(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    consulta::Maiusculas(ui.EdtNome);
    consulta::Maiusculas(ui.EdtCNPJ);
    // These are the fields whose keys eventFilter screens; the others take free text.
    for (QLineEdit* e : {ui.EdtCNPJ, ui.EdtNum, ui.EdtCepRes})
        e->installEventFilter(this);
    // Hidden by hand, because toggled fires only when the box changes and not for its initial
    // state.
    ui.PnlEndereco->setVisible(false);
    connect(ui.chk_end, &QCheckBox::toggled, this,
            [this](bool marcado) { ui.PnlEndereco->setVisible(marcado); });
    connect(ui.sSpeedButton1, &QPushButton::clicked, this, [this] { sSpeedButton1Click(); });
    connect(ui.sSpeedButton4, &QPushButton::clicked, this, [this] { sSpeedButton4Click(); });
    connect(ui.BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(ui.BtnSair1, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui.BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The finished signal comes after accept or reject, so FormClose empties the fields only once
    // GravaVenda has read them.
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
    // FisCEP1 delivers its result here and not as a return value; sSpeedButton1Click depends on
    // this being set.
    FisCEP1.OnBuscaEfetuada = [this](const QList<TFisEndereco>& l) { FisCEP1BuscaEfetuada(l); };
    if (DM)
        DM->ScaleForm(this, false);
}

TFrmDadosClienteAvulso::~TFrmDadosClienteAvulso() = default;

void TFrmDadosClienteAvulso::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmDadosClienteAvulso::FormShow() {
    ui.BtnOk->setEnabled(true);
    ui.EdtNome->clear();
    ui.EdtEnd->clear();
    ui.EdtCNPJ->clear();
    // Read on this thread's own connection: the client import job's
    // connection belongs to its worker thread.
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // The left join returns the sale even when it has no address row; AVULSO, the joined
        // table's key, is then null and tells the two cases apart.
        QSqlQuery q = ExecutaSql(
            db,
            QStringLiteral("SELECT V.R04_CNPJ_CLIENTE, V.R04_NOME_CLIENTE, VC.ENDRES_CLI, "
                           "VC.NUMRES_CLI, VC.CODIGO_IBGE, VC.CIDRES_CLI, VC.BAIRES_CLI, "
                           "VC.ESTRES_CLI, VC.CEPRES_CLI, VC.COD_VEN AS AVULSO FROM VENDAS V LEFT "
                           "JOIN VENDAS_CLIENTES_AVULSO VC ON V.COD_VEN = VC.COD_VEN WHERE "
                           "V.COD_VEN=:COD_VEN"),
            {{"COD_VEN", CodVendaAtual}});
        if (q.next()) {
            // Null and blank columns both become an empty string, so the test below needs a single
            // check.
            auto texto = [&](const char* c) {
                const QVariant v = q.value(QString::fromLatin1(c));
                return v.isNull() ? QString() : v.toString().trimmed();
            };
            // A name without a document is not taken as a walk-in customer: BitBtn1Click leaves
            // the default client's name on the sale with a null document.
            if (!texto("R04_CNPJ_CLIENTE").isEmpty()) {
                ui.EdtCNPJ->setText(texto("R04_CNPJ_CLIENTE"));
                ui.EdtNome->setText(texto("R04_NOME_CLIENTE"));
            }
            if (!q.value(QStringLiteral("AVULSO")).isNull()) {
                // Ticking the box also shows the address panel, through the toggled connection.
                ui.chk_end->setChecked(true);
                ui.EdtEnd->setText(texto("ENDRES_CLI"));
                ui.EdtNum->setText(texto("NUMRES_CLI"));
                ui.EdtIBGE->setText(texto("CODIGO_IBGE"));
                ui.EdtCidRes->setText(texto("CIDRES_CLI"));
                ui.EdtBaiRes->setText(texto("BAIRES_CLI"));
                ui.EdtUF->setText(texto("ESTRES_CLI"));
                ui.EdtCepRes->setText(texto("CEPRES_CLI"));
            }
        }
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        // A failed read is only logged; the window still opens and the data can be typed in.
        GravaLog(QStringLiteral("Cliente avulso da venda: ") + QString::fromUtf8(e.what()));
    }
    ui.EdtNome->setFocus();
}

// An address typed and then unticked is discarded, so it does not reappear if the same window is
// shown again. With the box ticked the fields keep their content.
void TFrmDadosClienteAvulso::FormClose() {
    if (ui.chk_end->isChecked())
        return;
    for (QLineEdit* e :
         {ui.EdtCepRes, ui.EdtEnd, ui.EdtNum, ui.EdtBaiRes, ui.EdtCidRes, ui.EdtIBGE, ui.EdtUF})
        e->clear();
}

void TFrmDadosClienteAvulso::keyPressEvent(QKeyEvent* event) {
    // Enter moves on like Tab, so it does not press a default button halfway through the form.
    if (!consulta::EnterComoTab(this, event))
        QDialog::keyPressEvent(event); // Esc rejects
}

bool TFrmDadosClienteAvulso::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (consulta::TeclaRecusadaNumerica(k))
            return true;
        // In the number field, Enter opens the city window while the IBGE code is still blank.
        // Once a CEP search has filled the code, Enter simply goes on to the next field.
        if (o == ui.EdtNum && consulta::EhEnter(k) && ui.EdtIBGE->text().trimmed().isEmpty()) {
            sSpeedButton4Click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Starts the CEP search; the fields are filled in FisCEP1BuscaEfetuada. The status message set
// here is cleared by that callback, or by the handler below when the search throws.
void TFrmDadosClienteAvulso::sSpeedButton1Click() {
    if (ui.EdtCepRes->text().trimmed().isEmpty()) {
        consulta::CaixaErro(QStringLiteral("Informe um CEP para consulta!"));
        ui.EdtCepRes->setFocus();
        return;
    }
    if (DM)
        DM->Status(QStringLiteral("Consultando CEP, aguarde..."));
    try {
        // The service has to be chosen before the search that uses it.
        FisCEP1.WebService = TFisCEP::wsViaCep;
        FisCEP1.BuscarPorCEP(ui.EdtCepRes->text().trimmed());
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Consulta de CEP: ") + QString::fromUtf8(e.what()));
        if (DM)
            DM->Status(QString());
        consulta::CaixaErro(QStringLiteral("Nenhuma informação encontrada, verifique o CEP "
                                           "digitado!"));
    }
}

void TFrmDadosClienteAvulso::FisCEP1BuscaEfetuada(const QList<TFisEndereco>& enderecos) {
    if (enderecos.isEmpty()) {
        if (DM)
            DM->Status(QString());
        consulta::CaixaAviso(QStringLiteral("Nenhum endereço encontrado para CEP informado!"));
        return;
    }
    // If several addresses come back, each overwrites the one before and the last stays in the
    // fields.
    for (const TFisEndereco& e : enderecos) {
        // The outer trim matters when the street type is blank: "" and "das Flores" would
        // otherwise give a leading space.
        ui.EdtEnd->setText((e.Tipo_Logradouro.trimmed() + u' ' + e.Logradouro.trimmed()).trimmed());
        ui.EdtBaiRes->setText(e.Bairro.trimmed());
        ui.EdtIBGE->setText(e.CodigoIBGE.trimmed());
        ui.EdtCidRes->setText(e.Municipio.trimmed());
        ui.EdtUF->setText(e.UF.trimmed());
        // The house number is not part of the result, so the cashier is taken there to type it.
        ui.EdtNum->setFocus();
    }
    if (DM)
        DM->Status(QString());
}

void TFrmDadosClienteAvulso::sSpeedButton4Click() {
    TFrmSel_Cidade_IBGE cidades(this);
    // The city window gets pointers to this form's own edits. They outlive it, as it is a local
    // object run modally within this call.
    cidades.EdtIBGE = ui.EdtIBGE;
    cidades.EdtCidRes = ui.EdtCidRes;
    cidades.EdtUF = ui.EdtUF;
    velk::ExecModal(cidades);
    // The district is the next field to complete, whether or not a city was picked.
    ui.EdtBaiRes->setFocus();
}

void TFrmDadosClienteAvulso::Falha(const QString& texto, QLineEdit* campo) {
    consulta::CaixaAviso(texto);
    // A disabled field cannot take the focus, so sending the cashier there would have no effect.
    if (campo->isEnabled())
        campo->setFocus();
    else
        ui.BtnOk->setEnabled(true);
}

// The checks run in order and the first failure ends the method: Falha warns, returns nothing, and
// so can be returned directly. The sale's row is written only after the last check.
void TFrmDadosClienteAvulso::BtnOkClick() {
    const QString cnpj = ui.EdtCNPJ->text().trimmed();
    const QString nome = ui.EdtNome->text().trimmed();
    if (cnpj.isEmpty())
        return Falha(QStringLiteral("CPF/CNPJ obrigatório!"), ui.EdtCNPJ);
    // The mask is removed for the validation only; the document is kept and stored as typed.
    if (!ValidaCPFCNPJ(RetiraMascara(cnpj)))
        return Falha(QStringLiteral("CPF/CNPJ inválido!"), ui.EdtCNPJ);
    if (nome.isEmpty())
        return Falha(QStringLiteral("Nome obrigatório!"), ui.EdtNome);
    CNPJClienteVenda = cnpj;
    NomeClienteVenda = nome;
    if (ui.chk_end->isChecked()) {
        // Each value is taken as its check passes.
        struct Passo {
            QLineEdit* campo;
            const char* mensagem;
            std::function<void(const QString&)> guarda;
        };
        // The order here is the order in which blank fields are reported. The CEP is kept as a
        // number, so "01234-567" becomes 1234567 without its leading zero, while GravaVenda stores
        // the text as typed.
        const Passo passos[] = {
            {ui.EdtCepRes, "CEP obrigatório!",
             [](const QString& t) { CEPClienteVenda = SomenteNumeros(t).toInt(); }},
            {ui.EdtEnd, "Endereço obrigatório!",
             [](const QString& t) { EnderecoClienteVenda = t; }},
            {ui.EdtNum, "Número obrigatório!", [](const QString& t) { NumeroClienteVenda = t; }},
            {ui.EdtIBGE, "Código IBGE obrigatório!",
             [](const QString& t) { IBGEClienteVenda = t.toInt(); }},
            {ui.EdtCidRes, "Cidade obrigatório!", [](const QString& t) { CidadeClienteVenda = t; }},
            {ui.EdtBaiRes, "Bairro obrigatório!", [](const QString& t) { BairroClienteVenda = t; }},
            {ui.EdtUF, "Estado obrigatório!", [](const QString& t) { UFClienteVenda = t; }},
        };
        for (const Passo& p : passos) {
            const QString t = p.campo->text().trimmed();
            if (t.isEmpty())
                return Falha(QString::fromUtf8(p.mensagem), p.campo);
            p.guarda(t);
        }
    }
    // GravaVenda handles its own errors and does not report them back, so the window closes as
    // accepted either way, with the shared variables already set.
    GravaVenda();
    MostraClienteNaTela(nome);
    accept();
}

// The sale screen names the client the receipt will carry.
void TFrmDadosClienteAvulso::MostraClienteNaTela(const QString& nome) {
    // The name is cut to 51 characters for the label only; the sale keeps it whole.
    const QString texto = QStringLiteral("Cliente : ") + nome.left(51);
    NaTelaVenda([texto](const TControlesTelaVenda& c) {
        // The sale screen may have no such label, in which case there is nothing to show.
        if (c.info2)
            c.info2->setText(texto);
    });
}

// Writes the name and document, and the address if ticked, from the fields. The single commit
// comes after both statements, so the two tables change together.
void TFrmDadosClienteAvulso::GravaVenda() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET R04_CNPJ_CLIENTE=:R04_CNPJ_CLIENTE, "
                                  "R04_NOME_CLIENTE=:R04_NOME_CLIENTE WHERE COD_VEN=:COD_VEN"),
                   {{"R04_CNPJ_CLIENTE", ui.EdtCNPJ->text().trimmed()},
                    {"R04_NOME_CLIENTE", ui.EdtNome->text().trimmed()},
                    {"COD_VEN", CodVendaAtual}});
        // MATCHING (COD_VEN) keeps one address row per sale: confirming the window a second time
        // updates that row instead of adding another.
        if (ui.chk_end->isChecked())
            ExecutaSql(
                db,
                QStringLiteral("UPDATE OR INSERT INTO VENDAS_CLIENTES_AVULSO (COD_VEN, CNPJ_CLI, "
                               "NOME_CLI, ENDRES_CLI, NUMRES_CLI, CODIGO_IBGE, CIDRES_CLI, "
                               "BAIRES_CLI, ESTRES_CLI, CEPRES_CLI, ULTIMA_ALTERACAO) VALUES "
                               "(:COD_VEN, :CNPJ_CLI, :NOME_CLI, :ENDRES_CLI, :NUMRES_CLI, "
                               ":CODIGO_IBGE, :CIDRES_CLI, :BAIRES_CLI, :ESTRES_CLI, :CEPRES_CLI, "
                               ":ULTIMA_ALTERACAO) MATCHING (COD_VEN)"),
                {{"COD_VEN", CodVendaAtual},
                 {"CNPJ_CLI", ui.EdtCNPJ->text().trimmed()},
                 {"NOME_CLI", ui.EdtNome->text().trimmed()},
                 {"ENDRES_CLI", ui.EdtEnd->text().trimmed()},
                 {"NUMRES_CLI", ui.EdtNum->text().trimmed()},
                 {"CODIGO_IBGE", ui.EdtIBGE->text().trimmed().toInt()},
                 {"CIDRES_CLI", ui.EdtCidRes->text().trimmed()},
                 {"BAIRES_CLI", ui.EdtBaiRes->text().trimmed()},
                 {"ESTRES_CLI", ui.EdtUF->text().trimmed()},
                 {"CEPRES_CLI", ui.EdtCepRes->text().trimmed()},
                 {"ULTIMA_ALTERACAO", velk::Agora()}});
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Cliente avulso: ") + QString::fromUtf8(e.what()));
        consulta::CaixaErro(QStringLiteral("Erro ao salvar dados do cliente avulso!\r\r") +
                            QString::fromUtf8(e.what()));
    }
}

void TFrmDadosClienteAvulso::BitBtn1Click() {
    // The sale forgets the walk-in customer too, or the closing would store
    // the removed document again and the NFC-e would carry it.
    CNPJClienteVenda.clear();
    EnderecoClienteVenda.clear();
    NumeroClienteVenda.clear();
    BairroClienteVenda.clear();
    CidadeClienteVenda.clear();
    UFClienteVenda.clear();
    // These two are integers, so zero takes the place of the empty text used for the others.
    IBGEClienteVenda = 0;
    CEPClienteVenda = 0;
    try {
        // The default client's name replaces the removed one, on the sale screen as well as on the
        // sale's row.
        const QString padrao =
            DM->RetornaStringTabela("NOME_CLI", "CLIENTE", false, CodClientePadrao, "COD_CLI");
        NomeClienteVenda = padrao.trimmed().left(60);
        MostraClienteNaTela(NomeClienteVenda);
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // The null document is what makes FormShow open with empty name and document fields next
        // time. The update and the delete share one commit, so document and address disappear
        // together.
        ExecutaSql(db,
                   QStringLiteral("UPDATE VENDAS SET R04_CNPJ_CLIENTE = NULL, "
                                  "R04_NOME_CLIENTE=:R04_NOME_CLIENTE WHERE COD_VEN=:COD_VEN"),
                   {{"R04_NOME_CLIENTE", padrao}, {"COD_VEN", CodVendaAtual}});
        ExecutaSql(db, QStringLiteral("DELETE FROM VENDAS_CLIENTES_AVULSO WHERE COD_VEN=:COD_VEN"),
                   {{"COD_VEN", CodVendaAtual}});
        t.Commit();
    } catch (const std::exception& e) {
        // A database failure is only logged; the window still closes and the shared variables stay
        // cleared.
        GravaLog(QStringLiteral("Limpar cliente avulso: ") + QString::fromUtf8(e.what()));
    }
    // Must come before accept: FormClose runs on closing and empties the address fields only when
    // the box is unticked.
    ui.chk_end->setChecked(false);
    accept();
}
