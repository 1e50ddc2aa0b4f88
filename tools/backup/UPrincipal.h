#pragma once
// BackupVELK's main window. Point-of-sale mode (second argument "bkp_nfce"):
// the terminal database and the NFC-e XML files; back-office mode otherwise:
// the back office's database, its auxiliary database, its INI file and its
// XML files. A run packs them into one dated ZIP archive and copies it to the
// destination folder.
#include "ui_UPrincipal.h"

#include <QMainWindow>
#include <QStringList>

class QLabel;

namespace backup {

class TfrmStatus;

class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // `argumentos` as the command line gives them (program first).
    explicit TfrmPrincipal(const QStringList& argumentos, QWidget* parent = nullptr);
    ~TfrmPrincipal() override;

    void FormCreate();
    void FormShow();
    void cmd_destinoClick();
    void cmd_executarClick();
    void cmd_sairClick();
    void ExecutaBackupSincronizado();
    void ExecutaBackup(const QString& destino);

    bool ModoPDV() const { return m_pdv; }
    QString Origem() const { return m_origem; }
    QString RaizTrabalho() const { return m_raiz; }
    QString TextoStatus() const;
    TfrmStatus* Status() const { return m_status; }

    Ui::TfrmPrincipal ui;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    QString ArquivoIni() const;
    QString SecaoIni() const;
    void Passo(const QString& texto);
    bool CopiaBanco(const QString& endereco, const QString& pasta);
    void ColetaXmls(const QString& raiz, const QString& pasta);

    QStringList m_argumentos;
    bool m_pdv = false;
    QString m_origem;
    QString m_raiz;
    QString m_nomeArquivo;
    QString m_pastaTrabalho;
    QLabel* m_painel = nullptr;
    TfrmStatus* m_status = nullptr;
    bool m_mostrada = false;
};

// Message boxes of the program (caption: the application's title).
void MostraErro(QWidget* pai, const QString& texto);
void MostraInformacao(QWidget* pai, const QString& texto);

} // namespace backup
