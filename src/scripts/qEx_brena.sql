ALTER DATABASE "Ex_brena" OWNER TO "Tarvo";
SET statement_timeout = 0;
SET client_encoding = 'SQL_ASCII';
SET standard_conforming_strings = off;
SET check_function_bodies = false;
SET client_min_messages = warning;
SET escape_string_warning = off;
SET search_path = public, pg_catalog;
SET default_tablespace = '';
SET default_with_oids = false;
CREATE TABLE ex_cuentasxcobrar (
    idempresa smallint DEFAULT 0 NOT NULL,
    idueb smallint DEFAULT 0 NOT NULL,
    ueb character varying(25),
    idmes smallint DEFAULT 0 NOT NULL,
    ano character varying(4) NOT NULL,
    total numeric DEFAULT 0 NOT NULL,
    hasta30 numeric DEFAULT 0 NOT NULL,
    hasta60 numeric DEFAULT 0 NOT NULL,
    hasta90 numeric DEFAULT 0 NOT NULL,
    hasta120 numeric DEFAULT 0 NOT NULL,
    mas120 numeric DEFAULT 0 NOT NULL,
    conttotal integer DEFAULT 0 NOT NULL,
    conthasta30 integer DEFAULT 0 NOT NULL,
    conthasta60 integer DEFAULT 0 NOT NULL,
    conthasta90 integer DEFAULT 0 NOT NULL,
    conthasta120 integer DEFAULT 0 NOT NULL,
    contmas120 integer DEFAULT 0 NOT NULL
);
ALTER TABLE public.ex_cuentasxcobrar OWNER TO "Tarvo";
CREATE TABLE ex_empresamesano (
    idempresa smallint DEFAULT 0 NOT NULL,
    idmes smallint DEFAULT 0 NOT NULL,
    ano character varying(4) NOT NULL
);
ALTER TABLE public.ex_empresamesano OWNER TO "Tarvo";
CREATE TABLE ex_ventas (
    idempresa smallint DEFAULT 0 NOT NULL,
    idmes smallint DEFAULT 0 NOT NULL,
    ano character varying(4) NOT NULL,
    cont integer DEFAULT 0 NOT NULL,
    npers integer DEFAULT 0 NOT NULL,
    contacu_nomet integer DEFAULT 0 NOT NULL,
    npersacu_nomet integer DEFAULT 0 NOT NULL,
    importeacu_nomet numeric DEFAULT 0 NOT NULL,
    contacu_nomet_par integer DEFAULT 0 NOT NULL,
    npersacu_nomet_par integer DEFAULT 0 NOT NULL,
    importeacu_nomet_par numeric DEFAULT 0 NOT NULL,
    contacu_met integer DEFAULT 0 NOT NULL,
    npersacu_met integer DEFAULT 0 NOT NULL,
    consumoacu_met numeric DEFAULT 0 NOT NULL,
    importeacu_met numeric DEFAULT 0 NOT NULL,
    contacu_met_par integer DEFAULT 0 NOT NULL,
    npersacu_met_par integer DEFAULT 0 NOT NULL,
    consumoacu_met_par numeric DEFAULT 0 NOT NULL,
    importeacu_met_par numeric DEFAULT 0 NOT NULL,
    contacu_met_roto integer DEFAULT 0 NOT NULL,
    npersacu_met_roto integer DEFAULT 0 NOT NULL,
    consumoacu_met_roto numeric DEFAULT 0 NOT NULL,
    importeacu_met_roto numeric DEFAULT 0 NOT NULL,
    contalc integer DEFAULT 0 NOT NULL,
    npersalc integer DEFAULT 0 NOT NULL,
    importealc numeric DEFAULT 0,
    contalc_par integer DEFAULT 0 NOT NULL,
    npersalc_par integer DEFAULT 0 NOT NULL,
    importealc_par numeric DEFAULT 0 NOT NULL
);
ALTER TABLE public.ex_ventas OWNER TO "Tarvo";
ALTER TABLE ONLY ex_cuentasxcobrar
    ADD CONSTRAINT ex_cuentasxcobrar_pkey PRIMARY KEY (idempresa, idueb, idmes, ano);
ALTER TABLE ONLY ex_empresamesano
    ADD CONSTRAINT ex_empresamesano_pkey PRIMARY KEY (idempresa, idmes, ano);
ALTER TABLE ONLY ex_ventas
    ADD CONSTRAINT ex_ventas_pkey PRIMARY KEY (idempresa, idmes, ano);
CREATE INDEX fki_ex_empresamesano_fk ON ex_cuentasxcobrar USING btree (idempresa, idmes, ano);
CREATE INDEX fki_ex_empresamesano_fk1 ON ex_ventas USING btree (idempresa, idmes, ano);
ALTER TABLE ONLY ex_cuentasxcobrar
    ADD CONSTRAINT ex_empresamesano_fk FOREIGN KEY (idempresa, idmes, ano) REFERENCES ex_empresamesano(idempresa, idmes, ano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ex_ventas
    ADD CONSTRAINT ex_empresamesano_fk1 FOREIGN KEY (idempresa, idmes, ano) REFERENCES ex_empresamesano(idempresa, idmes, ano) ON UPDATE CASCADE ON DELETE CASCADE;
