package com.tavik.themes.app;

/** Stands in for the theme application that the launcher starts. */
public class ThemeApp {
    public static void main(String[] args) {
        System.out.println("ThemeApp: " + args.length + " argument(s)");
    }
}
