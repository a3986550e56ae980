SET statement_timeout = 0;
SET client_encoding = 'SQL_ASCII';
SET standard_conforming_strings = off;
SET check_function_bodies = false;
SET client_min_messages = warning;
SET escape_string_warning = off;
SET search_path = public, pg_catalog;
SET default_tablespace = '';
SET default_with_oids = false;

CREATE TABLE config (
    nombreemp character varying(100) NOT NULL,
    normaconsumo double precision,
    idempresa_inf integer,
    idmes_inf smallint,
    ano_inf character varying(4)
);
ALTER TABLE public.config OWNER TO "Tarvo";

CREATE TABLE cuentasxcobrar (
    idempresa integer NOT NULL DEFAULT 0,
    idueb smallint NOT NULL DEFAULT 0,
    ueb character varying(25),
    idmes smallint NOT NULL DEFAULT 0,
    ano character varying(4) NOT NULL,
    total numeric NOT NULL DEFAULT 0,
    hasta30 numeric NOT NULL DEFAULT 0,
    hasta60 numeric NOT NULL DEFAULT 0,
    hasta90 numeric NOT NULL DEFAULT 0,
    hasta120 numeric NOT NULL DEFAULT 0,
    mas120 numeric NOT NULL DEFAULT 0,
    conttotal integer NOT NULL DEFAULT 0,
    conthasta30 integer NOT NULL DEFAULT 0,
    conthasta60 integer NOT NULL DEFAULT 0,
    conthasta90 integer NOT NULL DEFAULT 0,
    conthasta120 integer NOT NULL DEFAULT 0,
    contmas120 integer NOT NULL DEFAULT 0
);
ALTER TABLE public.cuentasxcobrar OWNER TO "Tarvo";

CREATE TABLE empresas (
    idempresa integer NOT NULL,
    empresa character varying(25),
    importada boolean NOT NULL DEFAULT false
);
ALTER TABLE public.empresas OWNER TO "Tarvo";

CREATE TABLE mesano (
    idmes smallint NOT NULL,
    ano character varying(4) NOT NULL,
    idmesano integer NOT NULL DEFAULT 0
);
ALTER TABLE public.mesano OWNER TO "Tarvo";

CREATE TABLE meses (
    idmes smallint NOT NULL,
    mes character varying(12) NOT NULL,
    dias smallint NOT NULL DEFAULT 0
);
ALTER TABLE public.meses OWNER TO "Tarvo";

CREATE TABLE plan_ventas (
    idempresa integer NOT NULL,
    idmes integer NOT NULL,
    ano character varying(4) NOT NULL,
    plan numeric NOT NULL DEFAULT 0,
    pers_serv_acu integer NOT NULL DEFAULT 0,
    pers_serv_alc integer NOT NULL DEFAULT 0
);
ALTER TABLE public.plan_ventas OWNER TO "Tarvo";

CREATE TABLE tipousuario (
    idtipo character varying(1) NOT NULL,
    tipo character varying(15),
    diascaducaclave smallint NOT NULL
);
ALTER TABLE public.tipousuario OWNER TO "Tarvo";

CREATE TABLE usuario (
    usuario character varying(20) NOT NULL,
    clave character varying(50) NOT NULL,
    idtipo character varying(1) NOT NULL,
    fechacambio date
);
ALTER TABLE public.usuario OWNER TO "Tarvo";

CREATE TABLE usuario_claves (
    usuario character varying(20) NOT NULL,
    clave character varying(50) NOT NULL,
    fecha date
);
ALTER TABLE public.usuario_claves OWNER TO "Tarvo";

CREATE TABLE ventas (
    idempresa integer NOT NULL DEFAULT 0,
    idmes smallint NOT NULL DEFAULT 0,
    ano character varying(4) NOT NULL,
    cont integer NOT NULL DEFAULT 0,
    npers integer NOT NULL DEFAULT 0,
    contacu_nomet integer NOT NULL DEFAULT 0,
    npersacu_nomet integer NOT NULL DEFAULT 0,
    importeacu_nomet numeric NOT NULL DEFAULT 0,
    contacu_nomet_par integer NOT NULL DEFAULT 0,
    npersacu_nomet_par integer NOT NULL DEFAULT 0,
    importeacu_nomet_par numeric NOT NULL DEFAULT 0,
    contacu_met integer NOT NULL DEFAULT 0,
    npersacu_met integer NOT NULL DEFAULT 0,
    consumoacu_met numeric NOT NULL DEFAULT 0,
    importeacu_met numeric NOT NULL DEFAULT 0,
    contacu_met_par integer NOT NULL DEFAULT 0,
    npersacu_met_par integer NOT NULL DEFAULT 0,
    consumoacu_met_par numeric NOT NULL DEFAULT 0,
    importeacu_met_par numeric NOT NULL DEFAULT 0,
    contacu_met_roto integer NOT NULL DEFAULT 0,
    npersacu_met_roto integer NOT NULL DEFAULT 0,
    consumoacu_met_roto numeric NOT NULL DEFAULT 0,
    importeacu_met_roto numeric NOT NULL DEFAULT 0,
    contalc integer NOT NULL DEFAULT 0,
    npersalc integer NOT NULL DEFAULT 0,
    importealc numeric DEFAULT 0,
    contalc_par integer NOT NULL DEFAULT 0,
    npersalc_par integer NOT NULL DEFAULT 0,
    importealc_par numeric NOT NULL DEFAULT 0
);
ALTER TABLE public.ventas OWNER TO "Tarvo";

ALTER TABLE ONLY config ADD CONSTRAINT config_pkey PRIMARY KEY (nombreemp);
ALTER TABLE ONLY empresas ADD CONSTRAINT empresa_pkey PRIMARY KEY (idempresa);
ALTER TABLE ONLY cuentasxcobrar ADD CONSTRAINT ex_cuentasxcobrar_pkey PRIMARY KEY (idempresa, idueb, idmes, ano);
ALTER TABLE ONLY mesano ADD CONSTRAINT mesano_pkey PRIMARY KEY (idmes, ano);
ALTER TABLE ONLY meses ADD CONSTRAINT meses_pkey PRIMARY KEY (idmes);
ALTER TABLE ONLY plan_ventas ADD CONSTRAINT plan_ventas_pkey PRIMARY KEY (idempresa, idmes, ano);
ALTER TABLE ONLY tipousuario ADD CONSTRAINT tipousuario_pkey PRIMARY KEY (idtipo);
ALTER TABLE ONLY usuario_claves ADD CONSTRAINT usuario_claves_pkey PRIMARY KEY (usuario, clave);
ALTER TABLE ONLY usuario ADD CONSTRAINT usuario_pkey PRIMARY KEY (usuario);
ALTER TABLE ONLY ventas ADD CONSTRAINT ventas_pkey PRIMARY KEY (idempresa, idmes, ano);

CREATE INDEX fki_cc_emp_fk ON cuentasxcobrar USING btree (idempresa);
CREATE INDEX fki_cc_mesano_fkey ON cuentasxcobrar USING btree (idmes, ano);
CREATE INDEX fki_pv_idempresa ON plan_ventas USING btree (idempresa);
CREATE INDEX fki_pv_mes_fk ON plan_ventas USING btree (idmes);
CREATE INDEX "fki_tipoUsuario" ON usuario USING btree (idtipo);
CREATE INDEX fki_v_mesano_fkey ON ventas USING btree (idmes, ano);
CREATE INDEX fki_v_empresa_fk ON ventas USING btree (idempresa);

ALTER TABLE ONLY cuentasxcobrar ADD CONSTRAINT cc_mesano_fkey FOREIGN KEY (idmes, ano) REFERENCES mesano(idmes, ano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY cuentasxcobrar ADD CONSTRAINT cuentasxcobrar_emp_fk FOREIGN KEY (idempresa) REFERENCES empresas(idempresa) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY plan_ventas ADD CONSTRAINT fk_pv_idempresa FOREIGN KEY (idempresa) REFERENCES empresas(idempresa) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY plan_ventas ADD CONSTRAINT plan_ventas_mes_fk FOREIGN KEY (idmes) REFERENCES meses(idmes);
ALTER TABLE ONLY usuario ADD CONSTRAINT usuario_idtipo_fkey FOREIGN KEY (idtipo) REFERENCES tipousuario(idtipo) ON UPDATE CASCADE;
ALTER TABLE ONLY ventas ADD CONSTRAINT v_mesano_fkey FOREIGN KEY (idmes, ano) REFERENCES mesano(idmes, ano) ON UPDATE CASCADE ON DELETE CASCADE;
ALTER TABLE ONLY ventas ADD CONSTRAINT ventas_empresa_fk FOREIGN KEY (idempresa) REFERENCES empresas(idempresa) ON UPDATE CASCADE ON DELETE CASCADE;

INSERT INTO config (nombreemp, normaconsumo, idempresa_inf, idmes_inf, ano_inf) VALUES ('Velmara', 3, 0, 1, '2013');
INSERT INTO meses VALUES (1, 'Enero', 31);
INSERT INTO meses VALUES (2, 'Febrero', 28);
INSERT INTO meses VALUES (3, 'Marzo', 31);
INSERT INTO meses VALUES (4, 'Abril', 30);
INSERT INTO meses VALUES (5, 'Mayo', 31);
INSERT INTO meses VALUES (6, 'Junio', 30);
INSERT INTO meses VALUES (7, 'Julio', 31);
INSERT INTO meses VALUES (8, 'Agosto', 31);
INSERT INTO meses VALUES (9, 'Septiembre', 30);
INSERT INTO meses VALUES (10, 'Octubre', 31);
INSERT INTO meses VALUES (11, 'Noviembre', 30);
INSERT INTO meses VALUES (12, 'Diciembre', 31);
INSERT INTO tipousuario VALUES (0, 'Administrador', 60);
INSERT INTO tipousuario VALUES (1, 'Operador', 90);
INSERT INTO usuario (usuario, clave, idtipo, fechacambio) VALUES ('Administrador', {{ClaveAdministradorInicial}}, 0, CURRENT_DATE);
INSERT INTO usuario_claves (usuario, clave, fecha) VALUES ('Administrador', {{ClaveAdministradorInicial}}, CURRENT_DATE);
