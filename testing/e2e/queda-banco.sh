# The terminal database lost during a sale (sourced by caixa.sh; the function
# runs while the installed program shows the sale screen TELA with no sale
# open): one item sold, FRENTE.FDB shut down by its administrator (gfix -shut
# full -force 0: every attachment dropped), the next item typed while it is
# down (the till names the database it cannot reach and keeps the open sale),
# the database brought back (gfix -online), the same item again, F11 with the
# payment forms listed, cash and F5: the sale is authorised with both items
# and its payments, and the program never restarted.

# gfix_frente ARGUMENTOS...: gfix on the terminal database as its
# administrator; the login goes in gfix's environment, never on a command line.
gfix_frente() {
  ISC_USER=SYSDBA ISC_PASSWORD="$VELK_DB_PASSWORD" gfix "$@" "127.0.0.1:$FRENTE" \
    >>"$E2E_SAIDA/gfix.txt" 2>&1 || falha "gfix $*: $(tail -5 "$E2E_SAIDA/gfix.txt")"
}

# The lines the program logged since the road began this case.
log_do_caso() { tail -c +"$((QUEDA_LOG_INICIO + 1))" "$E2E_PROGRAMA/VELK_NFCe.log" 2>/dev/null; }

caso_banco_fora() {
  local venda janelas aviso fecha troco
  QUEDA_LOG_INICIO=$(stat -c %s "$E2E_PROGRAMA/VELK_NFCe.log" 2>/dev/null || echo 0)

  passo "queda do banco: um item vendido"
  vende_item "7891000000021" 1
  venda=$(sql "$FRENTE" "SELECT MAX(COD_VEN) FROM VENDAS")

  passo "queda do banco: FRENTE.FDB desligado (gfix -shut full -force 0)"
  gfix_frente -shut full -force 0

  passo "queda do banco: item digitado com o banco fora"
  janelas=$(xdotool search --onlyvisible --name '' | tr '\n' ' ')
  digita "$TELA" "1"
  tecla "$TELA" Return
  # shellcheck disable=SC2086
  espera_janela_nova "$E2E_ESPERA" $janelas
  aviso=$E2E_JANELA
  echo "    aviso: $(nome_janela "$aviso")"
  foto "banco-fora-aviso"
  espera_ate "$E2E_ESPERA" "log da conexão perdida" \
    eval 'log_do_caso | grep -q "Conexão IBDatabase (.*) não reaberta: .*shutdown"'
  tecla "$aviso" Return
  espera_sumir "$aviso"
  foto "banco-fora-venda-aberta"

  passo "queda do banco: FRENTE.FDB religado (gfix -online)"
  gfix_frente -online
  # What the sale held stays: one item, nothing half written.
  confere "itens da venda aberta com o banco de volta" "1" \
    "$(sql "$FRENTE" "SELECT COUNT(*) FROM ITENS_VENDA WHERE COD_VEN = $venda")"

  passo "queda do banco: o item outra vez, sem reiniciar"
  # The refused entry is still on the line, selected: typed over.
  vende_item "1" 2
  confere_contem "log da conexão reaberta" "Conexão IBDatabase (" "$(log_do_caso | grep "aberta novamente")"

  passo "queda do banco: F11 lista as formas de pagamento; dinheiro e F5"
  tecla "$TELA" F11
  espera_janela "Fechamento da Venda"
  fecha=$E2E_JANELA
  foto "banco-de-volta-fechamento"
  digita "$fecha" "100"
  tecla "$fecha" Return
  tecla "$fecha" F5
  espera_janela "Troco"
  troco=$E2E_JANELA
  foto "banco-de-volta-troco"
  tecla "$troco" Return
  espera_sumir "$troco"

  passo "queda do banco: de fora, a venda encerrada"
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $venda" "Autorizada"
  confere "itens da venda (produto)" "2 1" \
    "$(sql "$FRENTE" "SELECT CAST(LIST(COD_PRO, ' ') AS VARCHAR(100)) FROM (SELECT COD_PRO FROM ITENS_VENDA WHERE COD_VEN = $venda ORDER BY ORDEM)")"
  troco=$(sql "$FRENTE" "SELECT CAST(100 - TOTAL_VEN AS NUMERIC(18,2)) FROM VENDAS WHERE COD_VEN = $venda")
  confere "pagamentos (forma:valor): 100,00 em dinheiro e o troco" "1:100.00 2:$troco" \
    "$(sql "$FRENTE" "SELECT CAST(LIST(COD_FORMA || ':' || CAST(VALOR AS NUMERIC(18,2)), ' ') AS VARCHAR(200)) FROM (SELECT COD_FORMA, VALOR FROM VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = $venda ORDER BY COD_FORMA)")"
  # PDV: the program caixa.sh started; it never restarted.
  confere "o processo do começo ao fim" "$E2E_PROGRAMA/VELK_NFCe" "$(readlink "/proc/$PDV/exe")"
  foto "banco-de-volta-caixa-livre"
}
