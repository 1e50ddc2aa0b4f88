#pragma once
// Back-office data module: its connections to the back-office database and
// its auxiliary database, the checks of that link and the copies of company,
// terminal, user, store and feature-flag data into the terminal database. It
// lives for the whole process and is created between the main window and the
// main data module; it does nothing until one of its operations is called.
//
// Every operation runs on the user-interface thread and never throws: a
// failure is a false result, "NAO" or a message. The terminal database is
// written through the main data module's user-interface connection.
#include "UBanco.h"

#include <QString>
#include <memory>

// ---- State of the back-office link (user-interface thread) -----------------
// ConectadoVELK, MultiEmpresa, ProdQPS and MultiLoja live with the terminal's
// state in UDM.h.

// Minimum accepted back-office version as digits (9.4.4.4 -> 9444).
inline int VersaoMinimaVELK = 0;
// Back-office EMPRESA CPF_CGC and NOME as read by the last Verifica_CNPJ.
inline QString CNPJEmpresaVELK;
inline QString NomeEmpresaVELK;
// Terminal EMPRESA CNPJ_EMP and RAZAO_EMP as read by the last Verifica_CNPJ.
inline QString CNPJEmpresaLocal;
inline QString RazaoEmpresaLocal;

class TDMVELK {
public:
    TDMVELK();
    ~TDMVELK();
    TDMVELK(const TDMVELK&) = delete;
    TDMVELK& operator=(const TDMVELK&) = delete;

    // ---- Connections: the user-interface thread, then one per job ----------
    TConexaoFirebird IBDataVELK{QStringLiteral("IBDataVELK")};
    TConexaoFirebird IBDataVELKEstoque{QStringLiteral("IBDataVELKEstoque")};
    TConexaoFirebird IBDataVELKVenda{QStringLiteral("IBDataVELKVenda")};
    TConexaoFirebird IBDataVELKClientes{QStringLiteral("IBDataVELKClientes")};
    TConexaoFirebird IBDataVELKXML{QStringLiteral("IBDataVELKXML")};
    TConexaoFirebird IBDataAux{QStringLiteral("IBDataAux")};
    // The kit postings that commit statement by statement, apart from the
    // sale posting's transaction on IBDataVELKVenda.
    TConexaoFirebird IBDataVELKKit{QStringLiteral("IBDataVELKKit")};

    // Connects (or probes) the back office and sets ConectadoVELK to the result.
    // Outside multi-company mode the address is CONF.INI CaminhoBancoVELK; the
    // job connections receive it without being connected.
    bool ConexaoVELK();
    // Connects the auxiliary database and makes sure it holds the terminal's
    // company; true when both carry the same tax number.
    bool ConexaoAux();
    // True when the back office's "VERSAO_VELK" is at least VersaoMinimaVELK.
    bool Verifica_Versao_VELK();
    // True when the back office's company is the terminal's (same CNPJ text);
    // a terminal without CNPJ does not match any back office. A mismatch
    // clears ConectadoVELK.
    bool Verifica_CNPJ();
    // Copies company, certificate, CSC, mail, feature-flag and terminal
    // settings from the back office into the terminal database.
    bool AtualizaFrenteVELK();
    // Replaces the terminal's store list (only while ConectadoVELK).
    void ImportaMultiloja();
    // Updates or inserts the terminal's stock per store (only while ConectadoVELK).
    void ImportaEstoqueMultiloja();
    // Copies the back-office users into users, sellers and terminal links.
    bool AtualizaUser();
    // The same in two halves, for the start-up: the first reads the users
    // and starts their password hashes on worker threads; the second, once
    // the other start-up checks have run, waits for the hashes and writes.
    // False when there is nothing to import (no link, another company, an
    // error, or no first half).
    bool IniciaAtualizaUser();
    bool ConcluiAtualizaUser();
    // "SIM" when the back-office feature flag `Sigla` is on, otherwise "NAO".
    QString Verificar_ConfTela(const QString& Sigla);
    // Creates the back-office feature flag `Sigla` when it is missing.
    void Cad_ConfTela(const QString& Sigla, const QString& Descricao, const QString& Status);

private:
    bool Pinga(TConexaoFirebird& conexao);
    bool ConectaSeNecessario();

    struct TImportacaoUsuarios;
    std::unique_ptr<TImportacaoUsuarios> m_importacao;
};

// The back-office data module; null until the program main creates it.
inline TDMVELK* DMVELK = nullptr;
